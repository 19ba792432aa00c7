/*
 * Makes a random Ed25519 key pair with libsodium and writes public keys and signatures in
 * minisign's text layout. The constructor prepares the library and fills the key id and both keys,
 * which the const methods then read. Signing makes two signatures with the same secret key: the
 * first over the data or its hash, the second over the first signature and the trusted comment.
 */
#include "test_signer.hpp"

#include <cstdio>
#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace dorvex::shell::testing {

std::string base64(std::string_view bytes) {
    // The length from the macro includes a terminating zero: three bytes give 4 characters and the
    // zero, so 5. The zero is written into the string and has to be removed again.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back(); // the terminating zero
    return out;
}

namespace {
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
} // namespace

TestSigner::TestSigner() {
    // A negative result is a failure. A repeated call returns 1, so further signers in the same
    // process are fine.
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium");
    }
    crypto_sign_keypair(m_public.data(), m_secret.data());
    randombytes_buf(m_key_id.data(), m_key_id.size());
}

std::string TestSigner::public_key_file() const {
    std::string raw = "Ed";
    raw += as_text(m_key_id);
    raw += as_text(m_public);
    char id[17];
    // Prints the id from its last byte to its first, as a little-endian number: bytes 01 02 to 08
    // become 0807060504030201. The 16 digits and the terminating zero fill the 17 characters.
    std::snprintf(id, sizeof id, "%02X%02X%02X%02X%02X%02X%02X%02X", m_key_id[7], m_key_id[6], m_key_id[5],
                  m_key_id[4], m_key_id[3], m_key_id[2], m_key_id[1], m_key_id[0]);
    return std::string("untrusted comment: minisign public key ") + id + "\n" + base64(raw) + "\n";
}

MinisignPublicKey TestSigner::public_key() const {
    return {m_key_id, m_public};
}

std::string TestSigner::sign(std::span<const std::uint8_t> data, SignatureForm form,
                             std::string_view trusted_comment) const {
    std::array<std::uint8_t, 64> signature{};
    if (form == SignatureForm::prehashed) {
        std::array<std::uint8_t, 64> hash{};
        // The prehashed form signs the 64-byte BLAKE2b hash, made without a key, in place of the
        // data.
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        crypto_sign_detached(signature.data(), nullptr, hash.data(), hash.size(), m_secret.data());
    } else {
        crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), m_secret.data());
    }
    // Binds the trusted comment to this signature. The text goes in without its "trusted comment:
    // " prefix and without a newline.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                         m_secret.data());

    // The tag in the signature tells the forms apart, while the public-key file carries "Ed" for
    // both.
    std::string raw = form == SignatureForm::prehashed ? "ED" : "Ed";
    raw += as_text(m_key_id);
    raw += as_text(signature);
    return "untrusted comment: signature from a test key\n" + base64(raw) +
           "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(as_text(global)) + "\n";
}

std::string TestSigner::sign(std::string_view data, SignatureForm form,
                             std::string_view trusted_comment) const {
    return sign(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), form,
                trusted_comment);
}

} // namespace dorvex::shell::testing
