#pragma once

// The development server's accounts: users, their registered devices and pending invitations. Plain
// data with its JSON form; the locking lives with the service that owns it.

#include "base/json.hpp"
#include "base/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::devserver {

struct Device {
    std::string public_key; // 64 lower-case hexadecimal characters
    std::string name;       // the computer's name as last reported
    bool revoked = false;
    std::int64_t first_seen = 0; // Unix seconds
    std::int64_t last_seen = 0;
    std::uint64_t sign_ins = 0;
};

struct User {
    std::string username;
    std::string password_hash; // crypto_pwhash string; empty while the user has not set a password
    bool client_active = true; // false: the user's company has no access at the moment
    std::size_t device_limit = 2;
    std::vector<Device> devices;
};

struct Invitation {
    std::string token;
    std::string username;
    std::int64_t expires_at = 0; // Unix seconds
    bool used = false;
};

struct Directory {
    std::vector<User> users;
    std::vector<Invitation> invitations;

    [[nodiscard]] User* find_user(std::string_view username);
    [[nodiscard]] Invitation* find_invitation(std::string_view token);
};

// What a sign-in from a device means for the user's device registry.
enum class DeviceVerdict {
    known,   // a device the user already signed in from
    added,   // a new device, registered now
    revoked, // a device that an administrator switched off
    limit,   // a new device while the user already has as many active devices as allowed
};

// Registers or refreshes the device on success; leaves the user untouched when the device is refused.
// Revoked devices do not count against the limit: revoking one frees its place.
[[nodiscard]] DeviceVerdict admit_device(User& user, std::string_view public_key, std::string_view name,
                                         std::int64_t now_unix);

// The state file's form. Password hashes are kept, plain passwords never.
[[nodiscard]] json to_json(const Directory& directory);
[[nodiscard]] result<Directory> directory_from_json(const json& document);

// The committed seed has the state file's shape, except that a user may carry a development password
// ("devPassword") instead of a hash; `hash` turns it into the stored hash when the state is created.
using PasswordHasher = std::function<result<std::string>(std::string_view password)>;
[[nodiscard]] result<Directory> directory_from_seed(const json& seed, std::int64_t now_unix,
                                                    const PasswordHasher& hash);

} // namespace dorvex::devserver
