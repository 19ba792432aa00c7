#pragma once

// Small stand-ins for the platform services that the update task touches: a file store in a
// test-owned folder and a clock the test sets.

#include "platform/services.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace dorvex::shell::testing {

// The whole file as text; empty when it cannot be read.
inline std::string read_whole_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in) {
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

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
    result<std::filesystem::path> data_folder() override {
        if (fail_folder) {
            return fail(errc::not_found, "no data folder");
        }
        return m_folder;
    }
    result<> store_file(const std::filesystem::path& target, std::span<const std::uint8_t> data) override {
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
    [[nodiscard]] const std::filesystem::path& folder() const { return m_folder; }
    [[nodiscard]] std::string read(const std::string& name) const { return read_whole_file(m_folder / name); }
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

} // namespace dorvex::shell::testing
