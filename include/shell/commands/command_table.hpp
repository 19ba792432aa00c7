#pragma once

#include "shell/core/command.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dorvex::shell {

// The eleven commands, by exact name.
[[nodiscard]] std::span<const CommandSpec> command_table();
[[nodiscard]] const CommandSpec* find_command(std::string_view name);

// Checks the arguments against the specs; the text of the bridge's rejection when they do not fit.
[[nodiscard]] std::optional<std::string> argument_rejection(const CommandSpec& spec, const json& args);

// The application's command handler over the table.
[[nodiscard]] runtime::CommandHandler make_command_handler(ShellContext& context);

} // namespace dorvex::shell
