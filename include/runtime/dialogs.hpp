#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::runtime {

// A Yes/No question owned by a window, with No preselected.
struct YesNoQuestion {
    std::string title;
    std::string message;
};
enum class YesNoAnswer { yes, no };

struct FileFilter {
    std::string name;                  // shown to the user, e.g. "PDF"
    std::vector<std::string> patterns; // e.g. "*.pdf"
};

struct SaveDialogOptions {
    std::string suggested_name;
    std::vector<FileFilter> filters;
    // Appended (with a dot) when the user types a name without an extension; empty for none.
    std::string default_extension;
    // The texts the caller writes, in its own language; the system writes the rest (buttons, its
    // own questions) in the user's. An empty title leaves the system's own.
    std::string title;
    // Asked before a name typed without the default extension replaces an existing file once the
    // extension is added, since the dialog only confirmed the name as typed. "{{name}}" in either
    // text stands for the file's name.
    YesNoQuestion replace_question;
};

// `text` with every "{{name}}" replaced by `name`.
[[nodiscard]] std::string with_file_name(std::string_view text, std::string_view name);

// The chosen path as UTF-8 text (the form paths take to the platform's services), or nothing when
// the user cancelled.
using SaveDialogResult = std::optional<std::string>;

} // namespace dorvex::runtime
