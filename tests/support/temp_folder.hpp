#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace dorvex::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    // A new folder of a random name (never one that existed), private to the user.
    TempFolder() {
        std::random_device noise;
        std::error_code error;
        for (int attempt = 0; attempt < 16 && m_path.empty(); ++attempt) {
            auto candidate = std::filesystem::temp_directory_path() /
                             ("dorvex-test-" + std::to_string(noise()) + std::to_string(noise()));
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, error);
                m_path = candidate;
            }
        }
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

} // namespace dorvex::testing
