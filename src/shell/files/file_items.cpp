#include "shell/files/file_items.hpp"

#include <algorithm>
#include <sodium.h>

namespace dorvex::shell {

std::optional<FileItem> file_item_from(const json& value) {
    if (value.is_object()) {
        const auto name = value.find("name");
        const auto data = value.find("data");
        if (name == value.end() || data == value.end() || !name->is_string() || !data->is_string()) {
            return std::nullopt;
        }
        return FileItem{name->get<std::string>(), data->get<std::string>()};
    }
    if (value.is_array() && value.size() == 2 && value[0].is_string() && value[1].is_string()) {
        return FileItem{value[0].get<std::string>(), value[1].get<std::string>()};
    }
    return std::nullopt;
}

bool is_file_item_list(const json& value) {
    return value.is_array() &&
           std::ranges::all_of(value, [](const json& item) { return file_item_from(item).has_value(); });
}

std::optional<std::vector<FileItem>> file_items_from(const json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<FileItem> items;
    items.reserve(value.size());
    for (const auto& element : value) {
        auto item = file_item_from(element);
        if (!item) {
            return std::nullopt;
        }
        items.push_back(std::move(*item));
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
