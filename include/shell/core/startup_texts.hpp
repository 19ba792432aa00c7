#pragma once

#include <string>
#include <string_view>

// What a user is told when the program cannot start, in the product's language, kept together like
// the page's catalogue: one name per text, placeholders written "{{name}}". The technical line
// ("error while running ...") follows in English, as the logs have it.
namespace dorvex::shell {

namespace startup_texts {
inline constexpr std::string_view headline = "{{appName}} nu a putut porni";
inline constexpr std::string_view lock_not_private =
    "Dosarul de sesiune în care {{appName}} își ține blocarea nu este doar al tău: aparține altui "
    "utilizator sau îl pot modifica și alții. Programul nu pornește, ca nimeni altcineva să nu-i poată "
    "prelua ferestrele.";
inline constexpr std::string_view engine_failed =
    "Motorul web al sistemului nu a putut porni. Pornește programul dintr-o sesiune grafică; dacă "
    "problema rămâne, contactează administratorul.";
inline constexpr std::string_view engine_missing =
    "Pe acest calculator lipsește Microsoft Edge WebView2 Runtime, motorul web de care {{appName}} are "
    "nevoie ca să afișeze paginile. Instalează-l de la "
    "https://developer.microsoft.com/microsoft-edge/webview2/ (Evergreen Bootstrapper) sau cere-i "
    "administratorului să-l instaleze, apoi pornește din nou programul.";
inline constexpr std::string_view setup_failed =
    "A apărut o eroare la pornire. Încearcă din nou; dacă problema rămâne, contactează administratorul.";
inline constexpr std::string_view details = "Detalii: {{error}}";
} // namespace startup_texts

// Why start-up ended.
enum class StartupFailure {
    lock_not_private, // the single-instance lock's folder, lock or socket is not this user's alone
    engine_failed,    // the web engine (or the display it needs) did not start
    engine_missing,   // the system has no web engine installed (Windows: no WebView2 Runtime)
    setup_failed,     // assembling, the setup hook or the restart after an update failed
};

// The whole message: the headline on its first line, then the reason and the technical line
// (`fatal_line`, the "error while running ..." text) as details.
[[nodiscard]] std::string startup_failure_text(StartupFailure failure, std::string_view product,
                                               std::string_view fatal_line);

} // namespace dorvex::shell
