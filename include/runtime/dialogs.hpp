#pragma once

#include <functional>
#include <optional>
#include <string>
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
};

// The chosen path as UTF-8 text (the form paths take to the platform's services), or nothing when
// the user cancelled.
using SaveDialogResult = std::optional<std::string>;

} // namespace dorvex::runtime
