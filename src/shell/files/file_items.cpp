#include "shell/files/file_items.hpp"

#include <algorithm>
#include <sodium.h>

namespace dorvex::shell {

bool is_file_item(const json& value) {
    if (value.is_object()) {
        const auto name = value.find("name");
        const auto data = value.find("data");
        return name != value.end() && data != value.end() && name->is_string() && data->is_string();
    }
    return value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string();
}

bool is_file_item_list(const json& value) {
    return value.is_array() &&
           std::ranges::all_of(value, [](const json& item) { return is_file_item(item); });
}

std::optional<std::vector<FileItem>> file_items_from(json value) {
    if (!is_file_item_list(value)) {
        return std::nullopt;
    }
    std::vector<FileItem> items;
    items.reserve(value.size());
    for (auto& element : value) {
        auto& name = element.is_object() ? element["name"] : element[0];
        auto& data = element.is_object() ? element["data"] : element[1];
        items.push_back(
            FileItem{std::move(name.get_ref<std::string&>()), std::move(data.get_ref<std::string&>())});
    }
    return items;
}

std::optional<std::vector<std::uint8_t>> decode_canonical_base64(std::string_view text) {
    // Canonical padded base64 always comes in whole groups of four.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    if (text.empty()) {
        return bytes;
    }
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    // The decoder is lenient about some spellings across versions (stray bits in the last group);
    // encoding the bytes again and comparing settles that the text was the one canonical form.
    std::string again(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(again.data(), again.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    again.resize(again.size() - 1); // the encoder's terminating NUL
    if (again != text) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace dorvex::shell
