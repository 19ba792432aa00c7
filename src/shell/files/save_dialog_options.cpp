/*
 * Turns a proposed file name into the options for a save dialog, and the path chosen there into
 * the name reported back. The suggestion is the last path component, ended at the first NUL,
 * repaired to well-formed UTF-8 and cut at a limit counted in UTF-16 units. The extension is taken
 * from the proposed name and selects the filter and the default extension. The functions share no
 * state, so they can be called in any order.
 */
#include "shell/files/save_dialog_options.hpp"

#include "platform/paths.hpp"

#include <cstdint>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace dorvex::shell {
namespace {

// Appends the text with every ill-formed UTF-8 sequence replaced by U+FFFD, and reports how many
// UTF-16 units each character takes to `fits` so that the caller can stop early.
template <class Fits> std::string clean_utf8(std::string_view text, Fits fits) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        const std::int32_t start = at;
        UChar32 c = 0;
        // NOLINTNEXTLINE(bugprone-inc-dec-in-conditions): ICU's own stepping macro.
        U8_NEXT(bytes, at, length, c);
        // An ill-formed sequence counts as one unit, the width of U+FFFD; a character beyond
        // U+FFFF counts as two. Asking before appending means that a character is taken whole or
        // not at all.
        if (!fits(c < 0 ? 1 : U16_LENGTH(c))) {
            break;
        }
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        }
    }
    return out;
}

std::string to_lower(std::string_view text) {
    std::string out;
    // The root locale keeps the result independent of the user's language: under Turkish rules "I"
    // would become a dotless "ı".
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string to_upper(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

} // namespace

std::string final_component(std::string_view name) {
    // Both separators count on every platform, so "a/b\c.txt" gives "c.txt". A name that ends in a
    // separator gives an empty component.
    const auto separator = name.find_last_of("/\\");
    return std::string(separator == std::string_view::npos ? name : name.substr(separator + 1));
}

std::string dialog_file_name(std::string_view name) {
    std::string component = final_component(name);
    // A system file-name box ends at the first NUL; keep the same text on every backend.
    if (const auto nul = component.find('\0'); nul != std::string::npos) {
        component.resize(nul);
    }
    std::size_t units = 0;
    return clean_utf8(component, [&units](int width) {
        // The first character that does not fit ends the name. With one unit left, an emoji of two
        // units stops it there, even if a narrower character follows.
        if (units + static_cast<std::size_t>(width) > suggested_name_limit) {
            return false;
        }
        units += static_cast<std::size_t>(width);
        return true;
    });
}

std::string extension_of(std::string_view name) {
    const std::string component = final_component(name);
    const auto dot = component.rfind('.');
    // A leading dot marks a hidden name, not an extension, so ".profile" has none, while
    // "a.tar.gz" gives "gz". The name ".." needs its own test because its last dot is at index 1.
    if (component == ".." || dot == std::string::npos || dot == 0) {
        return {};
    }
    return to_lower(std::string_view(component).substr(dot + 1));
}

runtime::SaveDialogOptions save_dialog_options(std::string_view name) {
    runtime::SaveDialogOptions options;
    options.suggested_name = dialog_file_name(name);
    const std::string extension = extension_of(name);
    if (extension.empty()) {
        options.filters.push_back({"*.*", {"*.*"}});
    } else {
        // For "report.PDF" the label is "PDF (*.pdf)", the pattern "*.pdf" and the default
        // extension "pdf".
        options.filters.push_back({to_upper(extension) + " (*." + extension + ")", {"*." + extension}});
        options.default_extension = extension;
    }
    return options;
}

std::string saved_file_name(std::string_view chosen, std::string_view fallback) {
    const std::string component = platform::file_name_of(chosen);
    if (component.empty()) {
        return std::string(fallback);
    }
    // No length limit applies here: the file already has this name, so it is only repaired for the
    // JSON result.
    return clean_utf8(component, [](int) { return true; });
}

} // namespace dorvex::shell
