#pragma once

#include <string_view>

// The texts the shell itself writes into native dialogs, in the product's language, kept together
// like the page's catalogue: one name per text, placeholders written "{{name}}". What the system
// writes in the same dialogs (buttons, its own questions) follows the user's locale.
namespace dorvex::shell::dialog_texts {

// The save dialog of shell_save_files.
inline constexpr std::string_view save_title = "Salvează ca";
// Asked when a name typed without its extension names an existing file once the extension is added.
inline constexpr std::string_view replace_title = "Confirmă salvarea";
inline constexpr std::string_view replace_message = "Există deja un fișier numit „{{name}}”. Îl înlocuiești?";

} // namespace dorvex::shell::dialog_texts
