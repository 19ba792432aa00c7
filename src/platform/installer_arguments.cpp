#include "platform/installer_arguments.hpp"

namespace dorvex::platform {

quoted_argument quote_for_installer(std::string_view argument) {
    if (argument.find('"') != std::string_view::npos) {
        return {};
    }
    quoted_argument out{.ok = true, .text = "\""};
    out.text += argument;
    // Backslashes are literal except before a quote, where each pair stands for one; the closing
    // quote follows the trailing ones, so they are doubled.
    std::size_t trailing = 0;
    while (trailing < argument.size() && argument[argument.size() - 1 - trailing] == '\\') {
        ++trailing;
    }
    out.text.append(trailing, '\\');
    out.text += '"';
    return out;
}

std::string installer_update_parameters(const std::vector<std::string>& forwarded) {
    std::string parameters = "/P /UPDATE /R /ARGS";
    for (const auto& argument : forwarded) {
        if (const auto quoted = quote_for_installer(argument); quoted.ok) {
            parameters += ' ';
            parameters += quoted.text;
        }
    }
    return parameters;
}

} // namespace dorvex::platform
