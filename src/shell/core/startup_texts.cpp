#include "shell/core/startup_texts.hpp"

namespace dorvex::shell {
namespace {

std::string fill(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t at = 0;
    while (true) {
        const auto found = text.find(placeholder, at);
        out.append(text.substr(at, found - at));
        if (found == std::string_view::npos) {
            return out;
        }
        out.append(value);
        at = found + placeholder.size();
    }
}

std::string_view reason(StartupFailure failure) {
    switch (failure) {
    case StartupFailure::lock_not_private:
        return startup_texts::lock_not_private;
    case StartupFailure::engine_failed:
        return startup_texts::engine_failed;
    case StartupFailure::engine_missing:
        return startup_texts::engine_missing;
    case StartupFailure::setup_failed:
        break;
    }
    return startup_texts::setup_failed;
}

} // namespace

std::string startup_failure_text(StartupFailure failure, std::string_view product,
                                 std::string_view fatal_line) {
    return fill(startup_texts::headline, "{{appName}}", product) + "\n\n" +
           fill(reason(failure), "{{appName}}", product) + "\n\n" +
           fill(startup_texts::details, "{{error}}", fatal_line);
}

} // namespace dorvex::shell
