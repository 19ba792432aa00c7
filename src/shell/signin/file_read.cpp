#include "file_read.hpp"

#include <fstream>
#include <system_error>

namespace dorvex::shell {

FileContent read_small_file(const std::filesystem::path& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Only a file that is not there is absent; one that exists but cannot be opened (no
        // permission, too many open files, a failing disk) must not be taken for a missing one.
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(path, ec);
        return FileContent{status.type() == std::filesystem::file_type::not_found ? ReadStatus::absent
                                                                                  : ReadStatus::failed,
                           {}};
    }
    FileContent content;
    // One byte over the limit tells a file that is too long from one that fits exactly.
    content.bytes.resize(limit + 1);
    in.read(reinterpret_cast<char*>(content.bytes.data()),
            static_cast<std::streamsize>(content.bytes.size()));
    if (in.bad()) {
        return {};
    }
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > limit) {
        return FileContent{ReadStatus::too_large, {}};
    }
    content.bytes.resize(got);
    content.status = ReadStatus::read;
    return content;
}

} // namespace dorvex::shell
