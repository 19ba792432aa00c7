#pragma once

#include "base/json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::shell {

// One file a page hands over to be saved: the suggested name and the content in base64.
struct FileItem {
    std::string name;
    std::string data;
};

// A file item is an object with the string members "name" and "data" (other members are ignored) or
// the two-element array [name, data].
[[nodiscard]] bool is_file_item(const json& value);

// True when every element of the array is a file item, so that a malformed list is refused before
// any dialog opens. Nothing is copied to find out.
[[nodiscard]] bool is_file_item_list(const json& value);
// The items of such a list, in order, their texts moved out of the value; nothing when it is not one.
[[nodiscard]] std::optional<std::vector<FileItem>> file_items_from(json value);

// Decodes standard base64 (the "+" and "/" alphabet) only in its canonical form: "=" padding
// present, unused trailing bits zero, nothing else in the text (no white space). A text that another
// decoder would also accept in a different spelling is refused, so that one content has one form.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> decode_canonical_base64(std::string_view text);

} // namespace dorvex::shell
