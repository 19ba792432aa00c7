// The arguments of every command are checked against the command's table entry before its body
// runs, on the window thread or on a task. The input is one JSON arguments object, checked for every
// command. An accepted object must give each body what its entry promises: every required argument
// present and each given one of its type, file lists that decode item by item.

#include "base/json_limits.hpp"
#include "fuzz_support.hpp"
#include "shell/commands/command_table.hpp"
#include "shell/files/file_items.hpp"

#include <algorithm>

namespace {

using dorvex::json;
using dorvex::shell::ArgType;

bool fits(const json& value, ArgType type) {
    switch (type) {
    case ArgType::text:
        return value.is_string();
    case ArgType::boolean:
        return value.is_boolean();
    case ArgType::array:
        return value.is_array();
    case ArgType::text_array:
        return value.is_array() &&
               std::ranges::all_of(value, [](const json& item) { return item.is_string(); });
    case ArgType::file_items:
        return dorvex::shell::file_items_from(value).has_value();
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = dorvex::fuzzing::as_text(data, size);
    const auto args = dorvex::parse_json(text, {.max_bytes = size, .max_depth = 32});
    if (!args)
        return 0;
    for (const auto& spec : dorvex::shell::command_table()) {
        fuzz_require(dorvex::shell::find_command(spec.name) == &spec);
        auto decoded_from = *args;
        const auto decoded = dorvex::shell::decode_arguments(spec, decoded_from);
        if (!decoded) {
            fuzz_require(decoded.error().find(spec.name) != std::string::npos);
            continue;
        }
        fuzz_require(args->is_object());
        for (const auto& arg : spec.args) {
            const auto found = args->find(arg.name);
            const bool given = found != args->end() && !found->is_null();
            if (arg.presence == dorvex::shell::Presence::required)
                fuzz_require(given);
            if (given)
                fuzz_require(fits(*found, arg.type));
        }
    }
    return 0;
}
