#pragma once

// What a test writes to and reads back from the real file system, byte for byte.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace dorvex::testing {

// The whole file; empty when it cannot be read.
inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the file as it is given, making the folders above it.
inline void write_text(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The permission bits of the file; 0 when it does not exist.
inline unsigned mode_of(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        return 0;
    }
    return static_cast<unsigned>(status.permissions()) & 0777u;
}

} // namespace dorvex::testing
