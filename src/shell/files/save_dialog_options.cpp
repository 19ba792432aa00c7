#include "shell/files/save_dialog_options.hpp"

#include "base/utf8.hpp"
#include "platform/paths.hpp"
#include "platform/text_case.hpp"
#include "shell/core/dialog_texts.hpp"

namespace dorvex::shell {
namespace {

// Appends the text with every ill-formed UTF-8 sequence replaced by U+FFFD, and reports how many
// UTF-16 units each character takes to `fits` so that the caller can stop early.
template <class Fits> std::string clean_utf8(std::string_view text, Fits fits) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const utf8::step s = utf8::decode(text, at);
        if (!fits(s.valid ? utf8::utf16_length(s.code) : 1)) {
            break;
        }
        if (s.valid) {
            out.append(text.substr(at, s.next - at));
        } else {
            out += "\xEF\xBF\xBD";
        }
        at = s.next;
    }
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
    return clean_utf8(component, [&units](std::size_t width) {
        if (units + width > suggested_name_limit) {
            return false;
        }
        units += width;
        return true;
    });
}

std::string extension_of(std::string_view name) {
    const std::string component = final_component(name);
    const auto dot = component.rfind('.');
    if (component == ".." || dot == std::string::npos || dot == 0) {
        return {};
    }
    return platform::to_lower(std::string_view(component).substr(dot + 1));
}

runtime::SaveDialogOptions save_dialog_options(std::string_view name) {
    runtime::SaveDialogOptions options;
    options.title = dialog_texts::save_title;
    options.replace_question = {std::string(dialog_texts::replace_title),
                                std::string(dialog_texts::replace_message)};
    options.suggested_name = dialog_file_name(name);
    const std::string extension = extension_of(name);
    if (extension.empty()) {
        options.filters.push_back({"*.*", {"*.*"}});
    } else {
        options.filters.push_back(
            {platform::to_upper(extension) + " (*." + extension + ")", {"*." + extension}});
        options.default_extension = extension;
    }
    return options;
}

std::string saved_file_name(std::string_view chosen, std::string_view fallback) {
    const std::string component = platform::file_name_of(chosen);
    if (component.empty()) {
        return std::string(fallback);
    }
    return clean_utf8(component, [](std::size_t) { return true; });
}

} // namespace dorvex::shell
