#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorvex::platform {

// One argument for a Windows command line, in double quotes, so that CommandLineToArgvW and the C
// runtime read it back unchanged and the installer's own scan of its command line (which looks for
// options at the start of every token outside quotes) never takes it for an option. Backslashes
// before the closing quote are doubled. An argument that holds a double quote cannot be carried
// that way (the installer's scan ends a quoted token at any quote) and is refused (`ok` false).
struct quoted_argument {
    bool ok = false;
    std::string text;
};
[[nodiscard]] quoted_argument quote_for_installer(std::string_view argument);

// The installer's parameters for an update: "/P /UPDATE /R /ARGS", then the forwarded arguments,
// each quoted as above, separated by single spaces. Arguments that cannot be quoted are left out:
// the program does not act on its arguments, so a start without them is the same start.
[[nodiscard]] std::string installer_update_parameters(const std::vector<std::string>& forwarded);

} // namespace dorvex::platform
