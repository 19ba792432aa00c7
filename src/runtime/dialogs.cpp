#include "runtime/dialogs.hpp"

namespace dorvex::runtime {

std::string with_file_name(std::string_view text, std::string_view name) {
    constexpr std::string_view placeholder = "{{name}}";
    std::string out;
    std::size_t at = 0;
    while (true) {
        const auto found = text.find(placeholder, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) {
            return out;
        }
        out.append(name);
        at = found + placeholder.size();
    }
}

} // namespace dorvex::runtime
