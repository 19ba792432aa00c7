#include "platform/hand_over_message.hpp"

#include "base/json_limits.hpp"

#include <algorithm>
#include <cstdlib>

namespace dorvex::platform {
namespace {

bool is_token(std::string_view text) {
    return !text.empty() && text.size() <= max_activation_token &&
           std::ranges::all_of(text, [](char c) { return c > 0x20 && c < 0x7f; });
}

} // namespace

std::string activation_token_from_environment() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the environment changes only before threads start.
        const char* value = std::getenv(name);
        if (value != nullptr && is_token(value)) {
            return value;
        }
    }
    return {};
}

std::string hand_over_message(const HandOver& self) {
    dorvex::json message;
    message["args"] = self.args;
    message["cwd"] = self.cwd;
    if (!self.activation_token.empty()) {
        message["activation_token"] = self.activation_token;
    }
    // A path that is not UTF-8 is sent with replacement characters rather than not at all.
    return message.dump(-1, ' ', false, dorvex::json::error_handler_t::replace);
}

HandOver parse_hand_over(std::string_view message) {
    HandOver received;
    auto parsed = parse_json(message, {.max_bytes = max_hand_over_message, .max_depth = 4});
    if (!parsed || !parsed->is_object()) {
        return received;
    }
    if (auto args = parsed->find("args"); args != parsed->end() && args->is_array()) {
        for (const auto& arg : *args) {
            if (arg.is_string())
                received.args.push_back(arg.get<std::string>());
        }
    }
    if (auto cwd = parsed->find("cwd"); cwd != parsed->end() && cwd->is_string()) {
        received.cwd = cwd->get<std::string>();
    }
    if (auto token = parsed->find("activation_token"); token != parsed->end() && token->is_string()) {
        if (auto text = token->get<std::string>(); is_token(text)) {
            received.activation_token = std::move(text);
        }
    }
    return received;
}

} // namespace dorvex::platform
