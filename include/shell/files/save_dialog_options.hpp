#pragma once

#include "runtime/dialogs.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace dorvex::shell {

// The longest suggested name put into the dialog's file-name box, in UTF-16 code units.
inline constexpr std::size_t suggested_name_limit = 1000;

// The last component of a name that may carry folders, with "/" and "\" both taken as separators
// (pages are written for every system).
[[nodiscard]] std::string final_component(std::string_view name);

// The suggested name as the dialog shows it: only its final component, so that a page cannot steer
// the dialog into another folder, ending at the first NUL and cut to its first 1,000 UTF-16 units
// (never inside a character).
[[nodiscard]] std::string dialog_file_name(std::string_view name);

// The lower-case extension of a name's final component, or "" when it has none: no ".", only a
// leading "." (".profile"), "..", or a name that ends in ".".
[[nodiscard]] std::string extension_of(std::string_view name);

// The dialog for one file: the suggested name, one filter chosen by the extension ("PDF (*.pdf)"
// with "*.pdf", or "*.*" for all files) and the extension as the default one.
[[nodiscard]] runtime::SaveDialogOptions save_dialog_options(std::string_view name);

// The final component of a chosen path (the system's own separators apply) as text, with every byte
// sequence that is not UTF-8 replaced by U+FFFD; `fallback` when the path has no final component.
[[nodiscard]] std::string saved_file_name(std::string_view chosen, std::string_view fallback);

} // namespace dorvex::shell
