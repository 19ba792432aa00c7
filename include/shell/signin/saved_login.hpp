#pragma once

#include "platform/services.hpp"
#include "shell/core/command_error.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dorvex::shell {

// The remembered user name and password. The password is wiped when the record goes away.
struct SavedLogin {
    std::string username;
    std::string password;

    SavedLogin() = default;
    SavedLogin(std::string user, std::string pass) : username(std::move(user)), password(std::move(pass)) {}
    SavedLogin(const SavedLogin&) = default;
    SavedLogin(SavedLogin&&) noexcept = default;
    SavedLogin& operator=(const SavedLogin&) = default;
    SavedLogin& operator=(SavedLogin&&) noexcept = default;
    ~SavedLogin();
};

inline constexpr const char* saved_login_file = "login.dat";

// login.dat in the data folder, or "shell.device_key" when there is no data folder.
[[nodiscard]] std::expected<std::filesystem::path, CommandError> saved_login_path(platform::FileStore& files);

// The plain form: {"username":"...","password":"..."}, compact, in that order.
[[nodiscard]] std::string encode_saved_login(const SavedLogin& login);
// The plain form read back: an object with string members "username" and "password", others ignored;
// a repeated member, a missing or non-string one, or text after the object gives nothing.
[[nodiscard]] std::optional<SavedLogin> decode_saved_login(std::string_view plain);

// Nothing for every kind of failure (absent, unreadable, sealed for another user, damaged, malformed).
[[nodiscard]] std::optional<SavedLogin> read_saved_login(platform::DataProtection& protection,
                                                         const std::filesystem::path& path);
// Seals and stores the login; failures are dropped.
void write_saved_login(const platform::Services& services, const std::filesystem::path& path,
                       const SavedLogin& login);
// Deletes the file; failures (an absent file included) are dropped.
void delete_saved_login(const std::filesystem::path& path);

} // namespace dorvex::shell
