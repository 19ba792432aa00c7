#pragma once

#include "base/json.hpp"
#include "base/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvex {

struct json_limits {
    std::size_t max_bytes = 64u * 1024u * 1024u;
    std::size_t max_depth = 64;
};

// Builds a document from a parser's events, as parse_json does: members are appended as they come,
// an object that names a member twice is refused once it ends, and containers nest at most
// `max_depth` deep. A reader that builds only part of a text hands it the events of that part.
class json_builder final : public nlohmann::json_sax<json> {
public:
    explicit json_builder(std::size_t max_depth) : m_max_depth(max_depth) {}

    [[nodiscard]] json take() { return std::move(m_root); }

    bool null() override;
    bool boolean(bool value) override;
    bool number_integer(number_integer_t value) override;
    bool number_unsigned(number_unsigned_t value) override;
    bool number_float(number_float_t value, const string_t& text) override;
    bool string(string_t& value) override;
    bool binary(binary_t& value) override;
    bool start_object(std::size_t size) override;
    bool key(string_t& name) override;
    bool end_object() override;
    bool start_array(std::size_t size) override;
    bool end_array() override;
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) override;

private:
    json* place(json value);
    bool open(json::value_t type);

    std::size_t m_max_depth;
    json m_root;
    std::vector<json*> m_stack;
    std::string m_key;
};

// Parses text from outside (pages, servers) without exceptions and without unbounded recursion:
// larger input than the limits allow is refused before the parser sees it, deeper input as soon as
// the parser reaches the limit. The cost is linear in the input: members are appended as they come,
// and an object that names a member twice is refused rather than searched for each member.
[[nodiscard]] result<json> parse_json(std::string_view text, json_limits limits = {});

} // namespace dorvex
