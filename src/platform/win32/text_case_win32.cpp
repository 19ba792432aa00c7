#include "platform/text_case.hpp"

#include "base/utf8.hpp"
#include "win32_text.hpp"

#include <windows.h>

namespace dorvex::platform {
namespace {

std::string replace_ill_formed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const utf8::step s = utf8::decode(text, at);
        if (s.valid) {
            out.append(text.substr(at, s.next - at));
        } else {
            out += "\xEF\xBF\xBD";
        }
        at = s.next;
    }
    return out;
}

std::string map_case(std::string_view text, DWORD how) {
    const auto wide = win32::widen(replace_ill_formed(text));
    if (!wide || wide->empty()) {
        return {};
    }
    // Linguistic casing with the invariant locale: the Unicode mappings, with no language's exceptions.
    const DWORD flags = how | LCMAP_LINGUISTIC_CASING;
    const int size = static_cast<int>(wide->size());
    const int units =
        LCMapStringEx(LOCALE_NAME_INVARIANT, flags, wide->data(), size, nullptr, 0, nullptr, nullptr, 0);
    if (units <= 0) {
        return win32::narrow(*wide);
    }
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, flags, wide->data(), size, out.data(), units, nullptr, nullptr, 0);
    return win32::narrow(out);
}

} // namespace

std::string to_lower(std::string_view text) {
    return map_case(text, LCMAP_LOWERCASE);
}

std::string to_upper(std::string_view text) {
    return map_case(text, LCMAP_UPPERCASE);
}

} // namespace dorvex::platform
