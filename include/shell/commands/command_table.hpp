#pragma once

#include "shell/core/command.hpp"

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace dorvex::shell {

// The eleven commands, by exact name.
[[nodiscard]] std::span<const CommandSpec> command_table();
[[nodiscard]] const CommandSpec* find_command(std::string_view name);

// Decodes a call's arguments by the command's entry, moving the values out of `args`: the decoded
// arguments, or the text of the bridge's rejection when they do not fit.
[[nodiscard]] std::expected<Arguments, std::string> decode_arguments(const CommandSpec& spec, json& args);

// The application's command handler over the table.
[[nodiscard]] runtime::CommandHandler make_command_handler(ShellContext& context);

} // namespace dorvex::shell
