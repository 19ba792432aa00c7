#pragma once

// Small stand-ins for the platform services that the update task touches: a file store in a
// test-owned folder and a clock the test sets.

#include "files.hpp"
#include "temp_services.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>

namespace dorvex::shell::testing {

class FolderFileStore final : public platform::FileStore {
public:
    FolderFileStore()
        : m_folder(std::filesystem::temp_directory_path() /
                   ("dorvex-update-test-" + std::to_string(std::random_device{}()) + "-" +
                    std::to_string(next_id()))) {
        std::filesystem::create_directories(m_folder);
    }
    ~FolderFileStore() override {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    result<std::string> data_folder() override {
        if (fail_folder) {
            return fail(errc::not_found, "no data folder");
        }
        return m_folder.string();
    }
    platform::FileContent read_file(std::string_view name, std::size_t limit) override {
        if (fail_folder) {
            return {};
        }
        const auto path = m_folder / name;
        if (!std::filesystem::exists(path)) {
            return {platform::ReadStatus::absent, {}};
        }
        const std::string text = dorvex::testing::read_text(path);
        if (text.size() > limit) {
            return {platform::ReadStatus::too_large, {}};
        }
        return {platform::ReadStatus::read, {text.begin(), text.end()}};
    }
    result<> store_file(std::string_view name, std::span<const std::uint8_t> data) override {
        if (fail_folder) {
            return fail(errc::not_found, "no data folder");
        }
        const auto target = m_folder / name;
        auto temp = target;
        temp.replace_extension("tmp");
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            if (!out) {
                return fail(errc::io, "write failed");
            }
        }
        std::filesystem::rename(temp, target);
        ++stores;
        return {};
    }
    result<> remove_file(std::string_view name) override {
        std::error_code ignored;
        std::filesystem::remove(m_folder / name, ignored);
        return {};
    }
    result<> set_aside(std::string_view name, std::string_view aside) override {
        std::error_code error;
        std::filesystem::rename(m_folder / name, m_folder / aside, error);
        return error ? fail(errc::io, error.message()) : result<>{};
    }
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
    [[nodiscard]] std::string read(const std::string& name) const {
        return dorvex::testing::read_text(m_folder / name);
    }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(m_folder / name, std::ios::binary | std::ios::trunc) << text;
    }

    bool fail_folder = false;
    int stores = 0;

private:
    static int next_id() {
        static std::atomic<int> id{0};
        return id++;
    }
    std::filesystem::path m_folder;
};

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
inline platform::Services update_services(FolderFileStore& files, SetClock& clock) {
    static const std::unique_ptr<platform::DataProtection> protection =
        dorvex::testing::test_protection(std::filesystem::temp_directory_path() /
                                         ("dorvex-update-tests-" + std::to_string(::getpid()) + ".key"));
    static const std::unique_ptr<platform::UserFiles> user_files = platform::make_user_files();
    return {*protection, files, *user_files, clock};
}

} // namespace dorvex::shell::testing
