#include "base/utf8.hpp"

#include <cstdint>

namespace dorvex::utf8 {

step decode(std::string_view text, std::size_t at) noexcept {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) {
        return {lead, true, at + 1};
    }
    std::size_t extra = 0;
    char32_t code = 0;
    // The range the first continuation byte must fall in; it is narrower than 80..BF after the
    // leads where it excludes overlong forms, surrogates and code points above U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        code = lead & 0x0Fu;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        code = lead & 0x07u;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {0, false, at + 1};
    }
    std::size_t i = at + 1;
    for (std::size_t k = 0; k < extra; ++k, ++i) {
        if (i >= text.size()) {
            return {0, false, i};
        }
        const auto next = static_cast<std::uint8_t>(text[i]);
        if (next < (k == 0 ? low : 0x80) || next > (k == 0 ? high : 0xBF)) {
            return {0, false, i};
        }
        code = (code << 6u) | (next & 0x3Fu);
    }
    return {code, true, i};
}

bool is_valid(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const step s = decode(text, at);
        if (!s.valid) {
            return false;
        }
        at = s.next;
    }
    return true;
}

void append(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6u));
        out += static_cast<char>(0x80 | (code & 0x3Fu));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12u));
        out += static_cast<char>(0x80 | ((code >> 6u) & 0x3Fu));
        out += static_cast<char>(0x80 | (code & 0x3Fu));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18u));
        out += static_cast<char>(0x80 | ((code >> 12u) & 0x3Fu));
        out += static_cast<char>(0x80 | ((code >> 6u) & 0x3Fu));
        out += static_cast<char>(0x80 | (code & 0x3Fu));
    }
}

} // namespace dorvex::utf8
