/*
 * Looks up the computer's name, first in the COMPUTERNAME environment variable and then through
 * gethostname. Text from either source is returned only when it is well-formed UTF-8, and an empty
 * string means that neither gave a usable name.
 */
#include "platform/services.hpp"

#include <array>
#include <cstdlib>
#include <unistd.h>

namespace dorvex::platform {
namespace {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        char32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            code = c & 0x07u;
        } else {
            return false;
        }
        // The whole sequence must fit: with a size of 2 and E2 at index 0, 0 + 2 >= 2 refuses it
        // before the loop reads past the end.
        if (i + extra >= text.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) {
                return false;
            }
            code = (code << 6u) | (next & 0x3Fu);
        }
        // The lead byte alone does not rule these out: ED A0 80 gives 0xD, then 0x360, then
        // 0xD800, a surrogate.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

std::string computer_name_variable() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
    const char* value = std::getenv("COMPUTERNAME");
    if (value == nullptr || !is_valid_utf8(value)) {
        return {};
    }
    return value;
}

std::string device_name() {
    if (auto name = computer_name_variable(); !name.empty()) {
        return name;
    }
    // Linux has no COMPUTERNAME; the host name is what its users know their computer by.
    std::array<char, 256> host{};
    // The zero-filled array is one byte longer than the size passed, so even a truncated host name
    // ends in a zero byte.
    if (gethostname(host.data(), host.size() - 1) == 0 && is_valid_utf8(host.data())) {
        return host.data();
    }
    return {};
}

} // namespace dorvex::platform
