#pragma once

#include "platform/services.hpp"

#include <expected>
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

// Why there is no saved login to read, or why it could not be changed.
enum class SavedLoginError {
    no_data_folder, // the user has no data folder, or one that is not private
    none,           // no saved login is stored
    unusable,       // unreadable, too long, sealed for another user, damaged or malformed
    not_stored,     // it could not be sealed or written
    not_removed,    // it is still there after being deleted
};

// The plain form: {"username":"...","password":"..."}, compact, in that order.
[[nodiscard]] std::string encode_saved_login(const SavedLogin& login);
// The plain form read back: an object with string members "username" and "password", others ignored;
// a repeated member, a missing or non-string one, or text after the object gives nothing.
[[nodiscard]] std::optional<SavedLogin> decode_saved_login(std::string_view plain);

// login.dat in the data folder, unsealed for this user.
[[nodiscard]] std::expected<SavedLogin, SavedLoginError> read_saved_login(const platform::Services& services);
// Seals and stores the login.
[[nodiscard]] std::expected<void, SavedLoginError> write_saved_login(const platform::Services& services,
                                                                     const SavedLogin& login);
// Deletes the file; an absent file counts as deleted.
[[nodiscard]] std::expected<void, SavedLoginError> delete_saved_login(platform::FileStore& files);

} // namespace dorvex::shell
