/*
 * Turns a command error into JSON; params is an empty object when there are none.
 */
#include "shell/core/command_error.hpp"

namespace dorvex::shell {

json CommandError::to_json() const {
    json out;
    out["code"] = code;
    out["params"] = json::object();
    for (const auto& [name, value] : params) {
        out["params"][name] = value;
    }
    return out;
}

} // namespace dorvex::shell
