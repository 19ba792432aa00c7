/*
 * Runs one command against the stored accounts: it takes the folder lock, reads state.json into a
 * Directory, changes it in memory and writes the whole document back. The lock is held until
 * run_admin returns, so reading, editing and writing happen as one step. A failed edit returns
 * before the write and leaves the file as it was. The exit status is 0 for success, 1 when the
 * lock or the state file fails and 2 when the command itself is refused.
 */
#include "devserver/admin.hpp"

#include "devserver/directory.hpp"
#include "devserver/state_file.hpp"

#include <charconv>
#include <istream>
#include <ostream>

namespace dorvex::devserver {
namespace {

[[nodiscard]] result<void> edit(Directory& directory, std::span<const std::string> args, PwhashCost cost,
                                std::istream& in) {
    const std::string& command = args[0];
    // Stays null only when the command has no user word; each branch below asks for at least two
    // words, so it can use the pointer without a check.
    User* user = args.size() > 1 ? directory.find_user(args[1]) : nullptr;
    if (args.size() > 1 && user == nullptr) {
        return fail(errc::not_found, "no user named \"" + args[1] + "\"");
    }
    if (command == "set-password" && args.size() == 2) {
        std::string password;
        std::getline(in, password);
        if (password.empty()) {
            return fail(errc::invalid_argument, "no password on standard input");
        }
        auto hash = hash_password(password, cost);
        if (!hash) {
            return std::unexpected(hash.error());
        }
        user->password_hash = std::move(*hash);
        return {};
    }
    if (command == "set-device-limit" && args.size() == 3) {
        std::size_t limit = 0;
        const auto& text = args[2];
        if (std::from_chars(text.data(), text.data() + text.size(), limit).ec != std::errc{}) {
            return fail(errc::invalid_argument, "the limit is not a number");
        }
        user->device_limit = limit;
        return {};
    }
    if (command == "revoke-devices" && args.size() == 2) {
        // The entries stay in the list, so a later sign-in with the same key still finds its
        // device marked as revoked.
        for (auto& device : user->devices) {
            device.revoked = true;
        }
        return {};
    }
    if (command == "forget-devices" && args.size() == 2) {
        // Unlike revoking, this removes the keys themselves: the next sign-in from such a computer
        // counts as a new device.
        user->devices.clear();
        return {};
    }
    if (command == "set-client-active" && args.size() == 3 && (args[2] == "yes" || args[2] == "no")) {
        user->client_active = args[2] == "yes";
        return {};
    }
    return fail(errc::invalid_argument, admin_usage());
}

void show(const Directory& directory, std::ostream& out) {
    for (const auto& user : directory.users) {
        out << user.username << (user.password_hash.empty() ? " (no password yet)" : "")
            << (user.client_active ? "" : " (company inactive)") << ", device limit " << user.device_limit
            << '\n';
        for (const auto& device : user.devices) {
            // The name comes from the device, so it is printed as an ASCII-only JSON string: a
            // line break shows as \n, and invalid UTF-8 is replaced where dump would otherwise
            // throw.
            out << "  " << device.public_key << ' '
                << json(device.name).dump(-1, ' ', true, json::error_handler_t::replace)
                << (device.revoked ? " revoked" : "") << ", " << device.sign_ins << " sign-in(s)\n";
        }
    }
}

} // namespace

const char* admin_usage() {
    return "admin commands:\n"
           "  show\n"
           "  set-password USER            (the new password on standard input)\n"
           "  set-device-limit USER N\n"
           "  revoke-devices USER\n"
           "  forget-devices USER\n"
           "  set-client-active USER yes|no";
}

int run_admin(std::span<const std::string> args, const std::filesystem::path& data_folder, PwhashCost cost,
              std::istream& in, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << admin_usage() << '\n';
        return 2;
    }
    auto lock = FolderLock::acquire(data_folder);
    if (!lock) {
        err << lock.error().message << ": stop it first\n";
        return 1;
    }
    const auto state_file = data_folder / "state.json";
    auto document = read_json_file(state_file);
    // Starts as an error because there is no directory yet: the read failure if there was one,
    // else a blank that the parsed result replaces at once.
    result<Directory> directory = std::unexpected(document ? error{} : document.error());
    if (document) {
        directory = directory_from_json(*document);
    }
    if (!directory) {
        err << directory.error().message << " (start the server once to create the state)\n";
        return 1;
    }
    if (args[0] == "show" && args.size() == 1) {
        show(*directory, out);
        return 0;
    }
    if (auto edited = edit(*directory, args, cost, in); !edited) {
        err << edited.error().message << '\n';
        return 2;
    }
    if (auto written = write_private_file(state_file, to_json(*directory).dump(2)); !written) {
        err << written.error().message << '\n';
        return 1;
    }
    out << "done\n";
    return 0;
}

} // namespace dorvex::devserver
