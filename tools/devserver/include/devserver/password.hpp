#pragma once

// Password hashing with libsodium's crypto_pwhash (Argon2id). Plain passwords are hashed the moment
// they arrive and are never stored, logged or echoed.

#include "base/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvex::devserver {

struct PwhashCost {
    unsigned long long ops;
    std::size_t memory;
};

// The cost for real use; tests pass libsodium's minimum to stay fast.
[[nodiscard]] PwhashCost interactive_cost();
[[nodiscard]] PwhashCost minimum_cost();

[[nodiscard]] result<std::string> hash_password(std::string_view password, PwhashCost cost);

// False for a wrong password and for a hash that is not a crypto_pwhash string.
[[nodiscard]] bool password_matches(std::string_view hash, std::string_view password);

// Random bytes as lower-case hexadecimal: nonces, tickets, session ids and invitation tokens.
[[nodiscard]] std::string random_hex(std::size_t bytes);

} // namespace dorvex::devserver
