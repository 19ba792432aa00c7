#include "shell/signin/device_key.hpp"

#include <algorithm>
#include <sodium.h>

namespace dorvex::shell {
namespace {

// A sealed 32-byte seed is a few dozen bytes; anything far longer is not a key file of ours.
constexpr std::size_t key_file_limit = 64 * 1024;

std::unexpected<DeviceKeyError> failure(DeviceKeyError error) {
    return std::unexpected(error);
}

// Wipes a buffer of secret bytes when it goes out of scope, whichever way the attempt ends.
template <class Buffer> class WipeOnExit {
public:
    explicit WipeOnExit(Buffer& buffer) : m_buffer(buffer) {}
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;
    ~WipeOnExit() { sodium_memzero(m_buffer.data(), m_buffer.size()); }

private:
    Buffer& m_buffer;
};

// Whether data protection works at all for this user: the probe that tells a damaged or foreign key
// file from a protection service that is down.
bool protection_works(platform::DataProtection& protection) {
    const std::uint8_t zero = 0;
    return protection.protect(std::span(&zero, 1)).has_value();
}

} // namespace

DeviceKey DeviceKey::from_seed(std::span<const std::uint8_t, device_seed_size> seed) {
    DeviceKey key;
    // Key derivation needs none of what sodium_init() sets up, so its outcome does not matter here;
    // it only makes the library's later calls safe.
    if (sodium_init() < 0) {
    }
    crypto_sign_seed_keypair(key.m_public.data(), key.m_secret.data(), seed.data());
    return key;
}

DeviceKey::DeviceKey(DeviceKey&& other) noexcept : m_secret(other.m_secret), m_public(other.m_public) {
    other.wipe();
}

DeviceKey& DeviceKey::operator=(DeviceKey&& other) noexcept {
    if (this != &other) {
        m_secret = other.m_secret;
        m_public = other.m_public;
        other.wipe();
    }
    return *this;
}

DeviceKey::~DeviceKey() {
    wipe();
}

void DeviceKey::wipe() {
    sodium_memzero(m_secret.data(), m_secret.size());
}

std::array<std::uint8_t, device_signature_size> DeviceKey::sign(std::span<const std::uint8_t> message) const {
    std::array<std::uint8_t, device_signature_size> signature{};
    crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), m_secret.data());
    return signature;
}

std::expected<DeviceKey, DeviceKeyError> load_device_key(const platform::Services& services) {
    platform::DataProtection& protection = services.protection;
    platform::FileStore& files = services.files;
    if (!files.data_folder()) {
        return failure(DeviceKeyError::no_data_folder);
    }

    const auto stored = files.read_file(device_key_file, key_file_limit);
    // Only a key that is not there is made anew. A stored key that cannot be read now may read fine
    // later, and replacing it would give this computer a new identity at the server.
    if (stored.status == platform::ReadStatus::failed) {
        return failure(DeviceKeyError::unreadable);
    }
    if (stored.status != platform::ReadStatus::absent) {
        // A file too long to be ours counts as one that does not unprotect.
        if (stored.status == platform::ReadStatus::read) {
            if (auto seed = protection.unprotect(stored.content); seed) {
                WipeOnExit wipe_seed{*seed};
                if (seed->size() == device_seed_size) {
                    return DeviceKey::from_seed(
                        std::span<const std::uint8_t, device_seed_size>(seed->data(), device_seed_size));
                }
            }
        }
        if (!protection_works(protection)) {
            return failure(DeviceKeyError::protection_down);
        }
        if (!files.set_aside(device_key_file, device_key_aside_file)) {
            return failure(DeviceKeyError::cannot_set_aside);
        }
    }

    std::array<std::uint8_t, device_seed_size> seed{};
    WipeOnExit wipe_seed{seed};
    if (!platform::random_bytes(seed)) {
        return failure(DeviceKeyError::cannot_create);
    }
    auto sealed = protection.protect(seed);
    if (!sealed || !files.store_file(device_key_file, *sealed)) {
        return failure(DeviceKeyError::cannot_create);
    }
    return DeviceKey::from_seed(seed);
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4u]);
        text.push_back(digits[byte & 0x0Fu]);
    }
    return text;
}

} // namespace dorvex::shell
