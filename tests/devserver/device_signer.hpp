#pragma once

// A test device: an Ed25519 key made from a fixed seed, signing the way the program does (the login
// tag followed by the nonce), with its public key and signature in hexadecimal.

#include <array>
#include <cstdlib>
#include <sodium.h>
#include <string>
#include <string_view>

namespace dorvex::devserver::testing {

inline std::string to_hex(const unsigned char* bytes, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

class DeviceSigner {
public:
    explicit DeviceSigner(unsigned char seed_byte) {
        if (sodium_init() < 0) {
            std::abort();
        }
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        seed.fill(seed_byte);
        crypto_sign_seed_keypair(m_public.data(), m_secret.data(), seed.data());
    }

    [[nodiscard]] std::string public_key() const { return to_hex(m_public.data(), m_public.size()); }

    [[nodiscard]] std::string sign(std::string_view tag, std::string_view nonce) const {
        const std::string message = std::string(tag) + std::string(nonce);
        std::array<unsigned char, crypto_sign_BYTES> signature{};
        crypto_sign_detached(signature.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             m_secret.data());
        return to_hex(signature.data(), signature.size());
    }

private:
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
};

} // namespace dorvex::devserver::testing
