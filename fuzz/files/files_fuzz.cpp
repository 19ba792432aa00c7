// What a page hands to shell_save_files: the file items (objects or pairs), their content in
// canonical base64, and the suggested names that go into the native save dialog. The input holds a
// name, a base64 text and a JSON list of items, separated by lines of "--". A suggested name must
// never steer the dialog into another folder, must be valid UTF-8 within the length limit, and only
// one spelling of any content may decode.

#include "base/json_limits.hpp"
#include "fuzz_support.hpp"
#include "shell/files/file_items.hpp"
#include "shell/files/save_dialog_options.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace {

// The UTF-16 length, or nothing when the text is not valid UTF-8.
std::optional<std::size_t> utf16_units(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::size_t units = 0;
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0)
            return std::nullopt;
        units += static_cast<std::size_t>(U16_LENGTH(c));
    }
    return units;
}

bool has_separator(std::string_view text) {
    return text.find_first_of("/\\") != std::string_view::npos;
}

void check_name(std::string_view name) {
    using namespace dorvex::shell;
    const auto shown = dialog_file_name(name);
    fuzz_require(!has_separator(shown) && shown.find('\0') == std::string::npos);
    const auto units = utf16_units(shown);
    fuzz_require(units && *units <= suggested_name_limit);

    const auto extension = extension_of(name);
    fuzz_require(!has_separator(extension) && extension.find('.') == std::string::npos);
    fuzz_require(utf16_units(extension).has_value());

    const auto options = save_dialog_options(name);
    fuzz_require(options.suggested_name == shown && options.default_extension == extension);
    fuzz_require(options.filters.size() == 1);

    const auto saved = saved_file_name(name, "fallback");
    fuzz_require(utf16_units(saved).has_value() && saved.find('/') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvex::shell;
    dorvex::fuzzing::Fields fields(dorvex::fuzzing::as_text(data, size));
    const auto name = fields.next();
    const auto content = fields.next();
    const auto list_text = fields.rest();

    check_name(name);

    if (const auto bytes = decode_canonical_base64(content)) {
        const auto padding = content.ends_with("==") ? 2u : content.ends_with('=') ? 1u : 0u;
        fuzz_require(bytes->size() == content.size() / 4 * 3 - padding);
    }

    const auto list = dorvex::parse_json(list_text, {.max_bytes = list_text.size(), .max_depth = 32});
    if (!list)
        return 0;
    const auto items = file_items_from(*list);
    fuzz_require(items.has_value() == is_file_item_list(*list));
    if (!items)
        return 0;
    fuzz_require(items->size() == list->size());
    for (const auto& item : *items) {
        check_name(item.name);
        (void)decode_canonical_base64(item.data);
    }
    return 0;
}
