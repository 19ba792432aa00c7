#pragma once

// Administration of the development accounts from the command line, for developers and the
// end-to-end tests: change a password, revoke devices, change the device limit, switch a user's
// company off. Runs only while no server owns the data folder, so that the two never write over
// each other.

#include "devserver/password.hpp"

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>

namespace dorvex::devserver {

// `args` are the words after "admin". A new password is read from `in` (one line), never from the
// command line, where other users of the machine could see it. Returns the process exit status.
[[nodiscard]] int run_admin(std::span<const std::string> args, const std::filesystem::path& data_folder,
                            PwhashCost cost, std::istream& in, std::ostream& out, std::ostream& err);

[[nodiscard]] const char* admin_usage();

} // namespace dorvex::devserver
