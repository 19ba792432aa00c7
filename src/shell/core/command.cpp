/*
 * Holds a command's named arguments and wipes their text when they are replaced or destroyed.
 * Lookups go through find, a linear search by name, and the typed getters build on it. Reading
 * text or a flag changes nothing, while asking for a list may store an empty one under that name.
 */
#include "shell/core/command.hpp"

#include "base/secret.hpp"

#include <algorithm>

namespace dorvex::shell {
namespace {

struct wipe_value {
    void operator()(std::monostate) const {}
    void operator()(bool) const {}
    void operator()(std::string& text) const { wipe_string(text); }
    void operator()(std::vector<std::string>& texts) const {
        for (auto& text : texts) {
            wipe_string(text);
        }
    }
    void operator()(json& value) const { wipe_strings(value); }
    void operator()(std::vector<FileItem>& items) const {
        for (auto& item : items) {
            wipe_string(item.name);
            wipe_string(item.data);
        }
    }
};

} // namespace

Arguments::~Arguments() {
    for (auto& [name, value] : m_values) {
        std::visit(wipe_value{}, value);
    }
}

void Arguments::set(std::string_view name, Value value) {
    if (auto* existing = find(name)) {
        // Wiped before the assignment, which could otherwise free the old text with its bytes
        // still in memory.
        std::visit(wipe_value{}, *existing);
        *existing = std::move(value);
        return;
    }
    m_values.emplace_back(name, std::move(value));
}

Arguments::Value* Arguments::find(std::string_view name) {
    const auto found = std::ranges::find(m_values, name, [](const auto& entry) { return entry.first; });
    return found == m_values.end() ? nullptr : &found->second;
}

const Arguments::Value* Arguments::find(std::string_view name) const {
    const auto found = std::ranges::find(m_values, name, [](const auto& entry) { return entry.first; });
    return found == m_values.end() ? nullptr : &found->second;
}

// A missing name and a value of another type both give the shared empty string, so callers cannot
// tell these from empty text.
const std::string& Arguments::text(std::string_view name) const {
    static const std::string empty;
    const auto* value = find(name);
    const auto* text = value != nullptr ? std::get_if<std::string>(value) : nullptr;
    return text != nullptr ? *text : empty;
}

// An empty result differs from false: shell_login_saved drops the saved login only on an explicit
// false.
std::optional<bool> Arguments::flag(std::string_view name) const {
    const auto* value = find(name);
    const auto* flag = value != nullptr ? std::get_if<bool>(value) : nullptr;
    return flag != nullptr ? std::optional<bool>(*flag) : std::nullopt;
}

std::vector<std::string>& Arguments::texts(std::string_view name) {
    auto* value = find(name);
    if (value == nullptr || !std::holds_alternative<std::vector<std::string>>(*value)) {
        set(name, std::vector<std::string>());
        // Looked up again because the earlier pointer is null when the name was missing.
        value = find(name);
    }
    return std::get<std::vector<std::string>>(*value);
}

// As with texts, a value of another type under this name is wiped and replaced by an empty list.
std::vector<FileItem>& Arguments::files(std::string_view name) {
    auto* value = find(name);
    if (value == nullptr || !std::holds_alternative<std::vector<FileItem>>(*value)) {
        set(name, std::vector<FileItem>());
        value = find(name);
    }
    return std::get<std::vector<FileItem>>(*value);
}

} // namespace dorvex::shell
