/*
 * Wraps libsodium for password hashing, password checks and random hex strings. Each function that
 * uses the library calls sodium_init first, which is harmless to repeat, so callers need no set-up
 * of their own.
 */
#include "devserver/password.hpp"

#include <sodium.h>
#include <vector>

namespace dorvex::devserver {

PwhashCost interactive_cost() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PwhashCost minimum_cost() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// The resulting string holds the random salt and the cost beside the hash. Hashing one password
// twice therefore gives different strings, and password_matches needs no cost argument.
result<std::string> hash_password(std::string_view password, PwhashCost cost) {
    if (sodium_init() < 0) {
        return fail(errc::crypto, "libsodium could not be initialised");
    }
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), cost.ops, cost.memory) != 0) {
        return fail(errc::crypto, "password hashing ran out of memory");
    }
    return std::string(out);
}

bool password_matches(std::string_view hash, std::string_view password) {
    // crypto_pwhash_str_verify wants a NUL-terminated hash of bounded length.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES || sodium_init() < 0) {
        return false;
    }
    // Filled with zeros because string_view::copy adds no terminator. The size test leaves at
    // least one zero at the end.
    char stored[crypto_pwhash_STRBYTES] = {};
    hash.copy(stored, hash.size());
    return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}

// Returns two digits per byte, or an empty string when the library cannot start, so callers must
// test for that.
std::string random_hex(std::size_t bytes) {
    if (sodium_init() < 0) {
        return {};
    }
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex also writes a terminator: 16 bytes need 33 characters, and pop_back leaves
    // 32.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    sodium_memzero(raw.data(), raw.size());
    return hex;
}

} // namespace dorvex::devserver
