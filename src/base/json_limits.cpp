#include "base/json_limits.hpp"

#include <algorithm>
#include <vector>

namespace dorvex {
namespace {

using members = std::vector<std::pair<const std::string, json>>;

// The ordered object type checks every new member against all earlier ones, which makes a large
// object cost the square of its size; here members are appended directly and duplicates are found
// once per object, by sorting its names.
bool names_unique(json::object_t& object) {
    if (object.size() < 2) {
        return true;
    }
    std::vector<std::string_view> names;
    names.reserve(object.size());
    for (const auto& member : object) {
        names.emplace_back(member.first);
    }
    std::ranges::sort(names);
    return std::ranges::adjacent_find(names) == names.end();
}

} // namespace

bool json_builder::null() {
    place(json(nullptr));
    return true;
}
bool json_builder::boolean(bool value) {
    place(json(value));
    return true;
}
bool json_builder::number_integer(number_integer_t value) {
    place(json(value));
    return true;
}
bool json_builder::number_unsigned(number_unsigned_t value) {
    place(json(value));
    return true;
}
bool json_builder::number_float(number_float_t value, const string_t&) {
    place(json(value));
    return true;
}
bool json_builder::string(string_t& value) {
    place(json(std::move(value)));
    return true;
}
bool json_builder::binary(binary_t&) {
    return false;
}

bool json_builder::start_object(std::size_t) {
    return open(json::value_t::object);
}
bool json_builder::key(string_t& name) {
    m_key = std::move(name);
    return true;
}
bool json_builder::end_object() {
    const bool unique = names_unique(m_stack.back()->get_ref<json::object_t&>());
    m_stack.pop_back();
    return unique;
}
bool json_builder::start_array(std::size_t) {
    return open(json::value_t::array);
}
bool json_builder::end_array() {
    m_stack.pop_back();
    return true;
}
bool json_builder::parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
}

// Places a value into the innermost open container (or as the root) and returns where it went.
json* json_builder::place(json value) {
    if (m_stack.empty()) {
        m_root = std::move(value);
        return &m_root;
    }
    json& parent = *m_stack.back();
    if (parent.is_object()) {
        // The base vector's append skips the ordered map's search for an equal name.
        auto& list = static_cast<members&>(parent.get_ref<json::object_t&>());
        list.emplace_back(std::move(m_key), std::move(value));
        return &list.back().second;
    }
    auto& list = parent.get_ref<json::array_t&>();
    list.push_back(std::move(value));
    return &list.back();
}

bool json_builder::open(json::value_t type) {
    if (m_stack.size() >= m_max_depth) {
        return false;
    }
    // Pointers into the parents stay valid: only the innermost container grows.
    m_stack.push_back(place(json(type)));
    return true;
}

result<json> parse_json(std::string_view text, json_limits limits) {
    if (text.size() > limits.max_bytes) {
        return fail(errc::parse, "JSON text too large");
    }
    json_builder events(limits.max_depth);
    bool parsed = false;
    try {
        parsed = json::sax_parse(text, &events, json::input_format_t::json, /*strict=*/true);
    } catch (...) {
        parsed = false;
    }
    if (!parsed) {
        return fail(errc::parse, "not valid JSON, nested too deeply or naming a member twice");
    }
    return events.take();
}

} // namespace dorvex
