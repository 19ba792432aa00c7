#pragma once

// Small helpers shared by the fuzz targets. A target states the properties its parser must keep with
// `fuzz_require`; a broken one aborts, which the fuzzer records as a crash with the input that broke it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace dorvex::fuzzing {

[[noreturn]] inline void fuzz_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz property broken at %s:%d: %s\n", file, line, what);
    std::abort();
}

#define fuzz_require(condition)                                                                              \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::dorvex::fuzzing::fuzz_failed(#condition, __FILE__, __LINE__);                                  \
    } while (false)

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Splits an input into fields at a separator line, so that seeds stay readable files: the fields of
// "a\n--\nb" are "a" and "b". Missing fields are empty.
class Fields {
public:
    explicit Fields(std::string_view text) : m_rest(text) {}

    std::string_view next() {
        static constexpr std::string_view separator = "\n--\n";
        const auto at = m_rest.find(separator);
        if (at == std::string_view::npos) {
            const auto field = m_rest;
            m_rest = {};
            return field;
        }
        const auto field = m_rest.substr(0, at);
        m_rest.remove_prefix(at + separator.size());
        return field;
    }
    [[nodiscard]] std::string_view rest() const { return m_rest; }

private:
    std::string_view m_rest;
};

// One private folder per process for targets that read files, on a memory file system where there is
// one; removed when the process ends normally.
inline const std::filesystem::path& work_folder() {
    namespace fs = std::filesystem;
    static const fs::path folder = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string name = (base / "dorvex-fuzz-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            std::abort();
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(work_folder(), ec);
        });
        return fs::path(name);
    }();
    return folder;
}

} // namespace dorvex::fuzzing
