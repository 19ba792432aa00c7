#pragma once

// The system's own platform services over a fresh temporary folder: the data folder and the user's
// protection key live in it, so tests never touch the real home folder.

#ifdef _WIN32
#include "platform/win32_services.hpp"
#else
#include "platform/posix_services.hpp"
#endif
#include "temp_folder.hpp"

#include <filesystem>
#include <memory>

namespace dorvex::testing {

// The system's data protection for a test: on POSIX under a key file of the test's own; on Windows
// the current user's DPAPI, which keeps no key in a file.
inline std::unique_ptr<platform::DataProtection>
test_protection([[maybe_unused]] const std::filesystem::path& key_file) {
#ifdef _WIN32
    return platform::make_data_protection();
#else
    return platform::make_data_protection(key_file);
#endif
}

// A folder that can never be made: below /dev/null on POSIX; a name with a character that Windows
// refuses in file names there.
inline std::filesystem::path unmakeable_folder() {
#ifdef _WIN32
    return std::filesystem::path(L"C:\\no*data");
#else
    return std::filesystem::path("/dev/null");
#endif
}

struct TempServices {
    TempFolder temp;
    std::unique_ptr<platform::DataProtection> protection = test_protection(temp / "user.key");
    std::unique_ptr<platform::FileStore> files = platform::make_file_store(temp / "data");
    std::unique_ptr<platform::UserFiles> user_files = platform::make_user_files();
    std::unique_ptr<platform::Clock> clock = platform::make_system_clock();

    [[nodiscard]] platform::Services view() const { return {*protection, *files, *user_files, *clock}; }
    [[nodiscard]] std::filesystem::path data() const { return temp / "data"; }
};

// Services without a data folder (it would lie inside a folder that cannot exist): the shell's own files can
// be neither read nor written, as for a user without a home folder. Nothing touches the disk but saved files,
// and a sign-in stops at the device key before asking any server.
struct NoDataServices {
    std::unique_ptr<platform::DataProtection> protection = test_protection(unmakeable_folder() / "user.key");
    std::unique_ptr<platform::FileStore> files = platform::make_file_store(unmakeable_folder() / "data");
    std::unique_ptr<platform::UserFiles> user_files = platform::make_user_files();
    std::unique_ptr<platform::Clock> clock = platform::make_system_clock();

    [[nodiscard]] platform::Services view() const { return view(*clock); }
    // With a clock of the test's own.
    [[nodiscard]] platform::Services view(platform::Clock& other_clock) const {
        return {*protection, *files, *user_files, other_clock};
    }
};

} // namespace dorvex::testing
