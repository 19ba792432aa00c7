#pragma once

#include "base/json.hpp"
#include "base/result.hpp"

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace dorvex::shell {

// The failure value of every command: a catalogue key and named texts for its placeholders.
// Serialised as {"code": ..., "params": {...}}, params always present and in insertion order.
struct CommandError {
    std::string code = "error.unknown";
    std::vector<std::pair<std::string, std::string>> params;

    [[nodiscard]] json to_json() const;
    friend bool operator==(const CommandError&, const CommandError&) = default;
};

inline constexpr const char* code_unknown = "error.unknown";
inline constexpr const char* code_server_unreachable = "shell.server_unreachable";
inline constexpr const char* code_proxy_auth = "shell.proxy_auth";
inline constexpr const char* code_device_key = "shell.device_key";
inline constexpr const char* code_no_saved_login = "shell.no_saved_login";
inline constexpr const char* code_updating = "shell.updating";
inline constexpr const char* code_save_failed = "shell.save_failed";

[[nodiscard]] inline CommandError command_error(std::string code) {
    return CommandError{std::move(code), {}};
}

// What a command body answers: a success value or a CommandError.
using CommandOutcome = std::expected<json, CommandError>;

} // namespace dorvex::shell
