#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace dorvex::shell {

// `absent` only when the file is not there; any other failure to read it is `failed`.
enum class ReadStatus { read, absent, failed, too_large };

struct FileContent {
    ReadStatus status = ReadStatus::failed;
    std::vector<std::uint8_t> bytes;
};

// Reads a whole small file. A file longer than the limit is not read at all: the shell's own files
// are far smaller, and a huge one must not exhaust the memory before it is found unusable.
[[nodiscard]] FileContent read_small_file(const std::filesystem::path& path, std::size_t limit);

} // namespace dorvex::shell
