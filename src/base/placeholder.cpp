#include "base/placeholder.hpp"

namespace dorvex {

std::string fill_placeholder(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const auto found = text.find(placeholder, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) {
            return out;
        }
        out.append(value);
        at = found + placeholder.size();
    }
}

} // namespace dorvex
