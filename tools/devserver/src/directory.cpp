/*
 * Converts users, their devices and invitations between JSON and memory, and decides which devices
 * a user may sign in from. Text read back from the state and text from the seed both go through
 * parse_directory, which stops at the first error, so a caller gets a complete Directory or none.
 * The seed path then hashes plain passwords and fills in expiry times. to_json writes the member
 * names that the readers look up, so a renamed member must change on both sides. Nothing here
 * takes a lock: code that shares a Directory between threads must hold its own, as AuthService
 * does with m_mutex.
 */
#include "devserver/directory.hpp"

#include <algorithm>

namespace dorvex::devserver {
namespace {

// Applied only to seed entries whose expiresAt is absent or 0; an explicit date is kept.
constexpr std::int64_t seeded_invitation_days = 30;

// Reads an optional member of the expected type; a member of another type is an error rather than
// silently defaulted, so that a hand-edited file with a typo does not change behaviour unnoticed.
template <class T> [[nodiscard]] result<void> read_member(const json& object, const char* name, T& out) {
    // Looked up with find rather than operator[], which cannot insert into a const object and
    // would give no way to tell an absent member from a present one.
    const auto it = object.find(name);
    if (it == object.end()) {
        // An absent member leaves out untouched, so the default from the struct's own initialiser
        // stands. A member that is present but null is not absent: it fails the type test below.
        return {};
    }
    bool ok = false;
    // The branch is chosen at compile time from the field's type, so changing a field in the
    // structs also changes what the JSON may hold.
    if constexpr (std::is_same_v<T, std::string>) {
        ok = it->is_string();
    } else if constexpr (std::is_same_v<T, bool>) {
        ok = it->is_boolean();
    } else {
        // Strings and booleans are handled above, so everything else is taken as a non-negative
        // whole number: 5 passes, while -1, 5.0 and "5" are refused.
        ok = it->is_number_integer() && it->template get<std::int64_t>() >= 0;
    }
    if (!ok) {
        return fail(errc::parse, std::string("member \"") + name + "\" has the wrong type");
    }
    out = it->template get<T>();
    return {};
}

// Builds one entry of a user's device list. Only publicKey is required, through the length test at
// the end; the other members may be absent.
[[nodiscard]] result<Device> device_from_json(const json& value) {
    if (!value.is_object()) {
        return fail(errc::parse, "a device is not an object");
    }
    Device device;
    // The braced list is evaluated in full before the loop starts, so each member has been read by
    // then; the loop merely reports the first failure in list order. The partly filled device is
    // dropped in that case.
    for (auto step :
         {read_member(value, "publicKey", device.public_key), read_member(value, "name", device.name),
          read_member(value, "revoked", device.revoked), read_member(value, "firstSeen", device.first_seen),
          read_member(value, "lastSeen", device.last_seen), read_member(value, "signIns", device.sign_ins)}) {
        if (!step) {
            return std::unexpected(step.error());
        }
    }
    // This also catches an absent publicKey, since read_member then leaves the string empty and
    // its size is 0, not 64.
    if (device.public_key.size() != 64) {
        return fail(errc::parse, "a device has no 64-digit public key");
    }
    return device;
}

// The plain password comes back through its own parameter and not as part of User, so it cannot
// slip into the state through to_json. The caller decides whether one is allowed at all.
[[nodiscard]] result<User> user_from_json(const json& value, std::string& dev_password) {
    if (!value.is_object()) {
        return fail(errc::parse, "a user is not an object");
    }
    User user;
    for (auto step : {read_member(value, "username", user.username),
                      read_member(value, "passwordHash", user.password_hash),
                      read_member(value, "devPassword", dev_password),
                      read_member(value, "clientActive", user.client_active),
                      read_member(value, "deviceLimit", user.device_limit)}) {
        if (!step) {
            return std::unexpected(step.error());
        }
    }
    // The name is the key for find_user and for invitations, so an entry without one could not be
    // reached.
    if (user.username.empty()) {
        return fail(errc::parse, "a user has no name");
    }
    // A user without "devices" simply has none yet. One bad device fails the whole user instead of
    // being skipped, because a skipped entry would be lost at the next save.
    if (const auto devices = value.find("devices"); devices != value.end()) {
        if (!devices->is_array()) {
            return fail(errc::parse, "\"devices\" is not an array");
        }
        for (const auto& item : *devices) {
            auto device = device_from_json(item);
            if (!device) {
                return std::unexpected(device.error());
            }
            user.devices.push_back(std::move(*device));
        }
    }
    return user;
}

// Checks an invitation on its own; whether its user exists is left to parse_directory, which has
// the full user list. An absent expiresAt is accepted here because directory_from_seed fills it in
// later.
[[nodiscard]] result<Invitation> invitation_from_json(const json& value) {
    if (!value.is_object()) {
        return fail(errc::parse, "an invitation is not an object");
    }
    Invitation invitation;
    for (auto step :
         {read_member(value, "token", invitation.token), read_member(value, "username", invitation.username),
          read_member(value, "expiresAt", invitation.expires_at),
          read_member(value, "used", invitation.used)}) {
        if (!step) {
            return std::unexpected(step.error());
        }
    }
    if (invitation.token.empty() || invitation.username.empty()) {
        return fail(errc::parse, "an invitation needs a token and a user name");
    }
    return invitation;
}

// Shared by the state file and the seed: the seed only adds development passwords.
[[nodiscard]] result<Directory> parse_directory(const json& document,
                                                std::vector<std::string>* dev_passwords) {
    if (!document.is_object()) {
        return fail(errc::parse, "the document is not an object");
    }
    Directory directory;
    // Users are required while invitations are optional, and users are read first because each
    // invitation is checked against them.
    const auto users = document.find("users");
    if (users == document.end() || !users->is_array()) {
        return fail(errc::parse, "\"users\" is missing or not an array");
    }
    for (const auto& item : *users) {
        std::string dev_password;
        auto user = user_from_json(item, dev_password);
        if (!user) {
            return std::unexpected(user.error());
        }
        // Names must be unique because find_user returns the first match, so a second entry of the
        // same name would never be found. The comparison is exact: "Ann" and "ann" are two users.
        if (directory.find_user(user->username) != nullptr) {
            return fail(errc::parse, "the user \"" + user->username + "\" is listed twice");
        }
        // A null dev_passwords marks the state file, where only hashes belong. An empty
        // devPassword passes, as it cannot be told from an absent one.
        if (!dev_password.empty() && dev_passwords == nullptr) {
            return fail(errc::parse, "the state file holds a plain password");
        }
        // One entry is added per user, even an empty one, so that both lists share their indexes.
        // With a password for the first of two users only, the result is {"secret", ""}, which
        // directory_from_seed walks by position.
        if (dev_passwords != nullptr) {
            dev_passwords->push_back(std::move(dev_password));
        }
        directory.users.push_back(std::move(*user));
    }
    if (const auto invitations = document.find("invitations"); invitations != document.end()) {
        if (!invitations->is_array()) {
            return fail(errc::parse, "\"invitations\" is not an array");
        }
        for (const auto& item : *invitations) {
            auto invitation = invitation_from_json(item);
            if (!invitation) {
                return std::unexpected(invitation.error());
            }
            // Keeps the rule that an invitation in a loaded directory names an existing user.
            if (directory.find_user(invitation->username) == nullptr) {
                return fail(errc::parse,
                            "an invitation names the unknown user \"" + invitation->username + "\"");
            }
            directory.invitations.push_back(std::move(*invitation));
        }
    }
    return directory;
}

} // namespace

// The pointer refers into the users vector and is null when there is no match. Adding or removing
// users may leave it dangling, and with shared data it may be used only while the lock is held.
User* Directory::find_user(std::string_view username) {
    const auto it = std::ranges::find(users, username, &User::username);
    return it == users.end() ? nullptr : &*it;
}

// Works like find_user, with the same limits on how long the pointer stays valid. Used and expired
// invitations are returned too, so the caller must test them.
Invitation* Directory::find_invitation(std::string_view token) {
    const auto it = std::ranges::find(invitations, token, &Invitation::token);
    return it == invitations.end() ? nullptr : &*it;
}

// Decides on a sign-in and records it in the same step: user changes only for the verdicts known
// and added. A caller that saves state needs to do so after either of them.
DeviceVerdict admit_device(User& user, std::string_view public_key, std::string_view name,
                           std::int64_t now_unix) {
    if (const auto it = std::ranges::find(user.devices, public_key, &Device::public_key);
        it != user.devices.end()) {
        // Tested before anything is written, so a refused attempt leaves the name, the time and
        // the count of the device as they were. It also keeps a revoked key from being added again
        // as a new device.
        if (it->revoked) {
            return DeviceVerdict::revoked;
        }
        // A known device returns before the limit is looked at, so lowering the limit does not
        // shut out devices already admitted.
        it->name = std::string(name);
        it->last_seen = now_unix;
        ++it->sign_ins;
        return DeviceVerdict::known;
    }
    // Revoked devices stay in the list but free their place. With a limit of 2 and three devices,
    // one of them revoked, active is 2 and a new key is refused; revoking another makes it 1 and
    // the key is added. A limit of 0 refuses every new device.
    const auto active = std::ranges::count_if(user.devices, [](const Device& d) { return !d.revoked; });
    if (static_cast<std::size_t>(active) >= user.device_limit) {
        return DeviceVerdict::limit;
    }
    // The revoked flag is left to its default, and the current sign-in counts as the first.
    user.devices.push_back(Device{.public_key = std::string(public_key),
                                  .name = std::string(name),
                                  .first_seen = now_unix,
                                  .last_seen = now_unix,
                                  .sign_ins = 1});
    return DeviceVerdict::added;
}

// Produces the document that directory_from_json accepts. Plain passwords have no place in it, as
// User does not carry them.
json to_json(const Directory& directory) {
    json users = json::array();
    for (const auto& user : directory.users) {
        // Starts as an explicit array so that a user without devices is written as []. A default
        // json value would be null, which user_from_json refuses.
        json devices = json::array();
        for (const auto& device : user.devices) {
            devices.push_back({{"publicKey", device.public_key},
                               {"name", device.name},
                               {"revoked", device.revoked},
                               {"firstSeen", device.first_seen},
                               {"lastSeen", device.last_seen},
                               {"signIns", device.sign_ins}});
        }
        users.push_back({{"username", user.username},
                         {"passwordHash", user.password_hash},
                         {"clientActive", user.client_active},
                         {"deviceLimit", user.device_limit},
                         {"devices", std::move(devices)}});
    }
    json invitations = json::array();
    for (const auto& invitation : directory.invitations) {
        invitations.push_back({{"token", invitation.token},
                               {"username", invitation.username},
                               {"expiresAt", invitation.expires_at},
                               {"used", invitation.used}});
    }
    return {{"users", std::move(users)}, {"invitations", std::move(invitations)}};
}

// Passing no password list is what makes a plain password in the document an error.
result<Directory> directory_from_json(const json& document) {
    return parse_directory(document, nullptr);
}

// The time is a parameter, so the expiry dates depend only on the arguments. The hasher is passed
// in as well, which leaves the cost to the caller.
result<Directory> directory_from_seed(const json& seed, std::int64_t now_unix, const PasswordHasher& hash) {
    std::vector<std::string> dev_passwords;
    auto directory = parse_directory(seed, &dev_passwords);
    if (!directory) {
        return directory;
    }
    for (std::size_t i = 0; i < directory->users.size(); ++i) {
        // Without a development password the user keeps whatever passwordHash the seed gave,
        // possibly an empty one, which password_matches never accepts.
        if (dev_passwords[i].empty()) {
            continue;
        }
        // A failed hash gives up the whole seed, so no directory is returned in which some of the
        // passwords are unset.
        auto hashed = hash(dev_passwords[i]);
        if (!hashed) {
            return std::unexpected(hashed.error());
        }
        directory->users[i].password_hash = std::move(*hashed);
    }
    // Seeded invitations without a date stay open for a month from the day the state is created.
    for (auto& invitation : directory->invitations) {
        if (invitation.expires_at == 0) {
            // 30 * 24 * 3600 is 2,592,000 seconds, added to a Unix time in seconds.
            invitation.expires_at = now_unix + seeded_invitation_days * 24 * 3600;
        }
    }
    return directory;
}

} // namespace dorvex::devserver
