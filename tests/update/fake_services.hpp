#pragma once

// What the update tests give the update task: the real file store in a test-owned folder and a
// clock the test sets.

#include "failing_store.hpp"
#include "files.hpp"
#include "temp_services.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace dorvex::shell::testing {

// The update tests' data folder: the real store over a fresh temporary folder, which the test can
// make fail, with what the test itself reads and writes there. The folder exists from the start, as
// on a machine where the program has run before.
struct DataFolder {
    DataFolder() {
        std::filesystem::create_directory(folder());
        std::filesystem::permissions(folder(), std::filesystem::perms::owner_all);
    }

    [[nodiscard]] std::filesystem::path folder() const { return temp / "data"; }
    [[nodiscard]] std::string read(const std::string& name) const {
        return dorvex::testing::read_text(folder() / name);
    }
    void write(const std::string& name, const std::string& text) const {
        dorvex::testing::write_text(folder() / name, text);
    }

    dorvex::testing::TempFolder temp;
    std::unique_ptr<platform::FileStore> real = platform::make_file_store(temp / "data");
    // What the shell is given: it counts the stores and fails on demand.
    dorvex::testing::FailingStore store{*real};
};

// Only the calendar time is under the test's control; the monotonic clock runs for real, so waits
// measured with it still end.
class SetClock final : public platform::Clock {
public:
    std::chrono::steady_clock::time_point monotonic_now() override {
        return std::chrono::steady_clock::now();
    }
    std::chrono::system_clock::time_point system_now() override { return now; }
    void set_unix(std::int64_t seconds) {
        now = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    }

    std::chrono::system_clock::time_point now{std::chrono::seconds(1'800'000'000)};
};

// The services of the update tests: the test's store and clock, completed by the system's protection
// and user files, which the update task does not use.
inline platform::Services update_services(DataFolder& files, SetClock& clock) {
    static const std::unique_ptr<platform::DataProtection> protection =
        dorvex::testing::test_protection(std::filesystem::temp_directory_path() /
                                         ("dorvex-update-tests-" + std::to_string(::getpid()) + ".key"));
    static const std::unique_ptr<platform::UserFiles> user_files = platform::make_user_files();
    return {*protection, files.store, *user_files, clock};
}

} // namespace dorvex::shell::testing
