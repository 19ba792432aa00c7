#include "runtime/dialogs.hpp"

#include "base/placeholder.hpp"

namespace dorvex::runtime {

std::string with_file_name(std::string_view text, std::string_view name) {
    return fill_placeholder(text, "{{name}}", name);
}

} // namespace dorvex::runtime
