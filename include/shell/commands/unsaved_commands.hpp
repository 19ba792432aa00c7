#pragma once

#include "shell/core/command.hpp"

#include <cstddef>
#include <string>

namespace dorvex::shell {

// What one window may register: at most this many items, each text (and the question) cut to at most
// this many bytes, on a character boundary. A page cannot make the shell hold or show without end.
inline constexpr std::size_t max_unsaved_items = 100;
inline constexpr std::size_t max_unsaved_item_bytes = 1024;
inline constexpr std::size_t max_unsaved_question_bytes = 4096;

// The text cut to at most `limit` bytes without splitting a UTF-8 sequence.
[[nodiscard]] std::string bounded_text(std::string text, std::size_t limit);

CommandOutcome shell_set_unsaved(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                 Arguments& args);
CommandOutcome shell_close_answer(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                  Arguments& args);
CommandOutcome shell_unsaved_items(ShellContext& context, runtime::App& app, const runtime::Invocation& call,
                                   Arguments& args);

} // namespace dorvex::shell
