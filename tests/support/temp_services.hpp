#pragma once

// The system's own platform services over a fresh temporary folder: the data folder and the user's
// protection key live in it, so tests never touch the real home folder.

#include "platform/posix_services.hpp"
#include "temp_folder.hpp"

#include <filesystem>
#include <memory>

namespace dorvex::testing {

struct TempServices {
    TempFolder temp;
    std::unique_ptr<platform::DataProtection> protection = platform::make_data_protection(temp / "user.key");
    std::unique_ptr<platform::FileStore> files = platform::make_file_store(temp / "data");
    std::unique_ptr<platform::UserFiles> user_files = platform::make_user_files();
    std::unique_ptr<platform::Clock> clock = platform::make_system_clock();

    [[nodiscard]] platform::Services view() const { return {*protection, *files, *user_files, *clock}; }
    [[nodiscard]] std::filesystem::path data() const { return temp / "data"; }
};

// Services without a data folder (it would lie inside /dev/null): the shell's own files can be neither
// read nor written, as for a user without a home folder. Nothing touches the disk but saved files, and
// a sign-in stops at the device key before asking any server.
struct NoDataServices {
    std::unique_ptr<platform::DataProtection> protection =
        platform::make_data_protection(std::filesystem::path("/dev/null/user.key"));
    std::unique_ptr<platform::FileStore> files =
        platform::make_file_store(std::filesystem::path("/dev/null/data"));
    std::unique_ptr<platform::UserFiles> user_files = platform::make_user_files();
    std::unique_ptr<platform::Clock> clock = platform::make_system_clock();

    [[nodiscard]] platform::Services view() const { return view(*clock); }
    // With a clock of the test's own.
    [[nodiscard]] platform::Services view(platform::Clock& other_clock) const {
        return {*protection, *files, *user_files, other_clock};
    }
};

} // namespace dorvex::testing
