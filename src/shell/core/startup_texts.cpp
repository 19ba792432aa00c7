#include "shell/core/startup_texts.hpp"

#include "base/placeholder.hpp"

namespace dorvex::shell {
namespace {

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
    return fill_placeholder(startup_texts::headline, "{{appName}}", product) + "\n\n" +
           fill_placeholder(reason(failure), "{{appName}}", product) + "\n\n" +
           fill_placeholder(startup_texts::details, "{{error}}", fatal_line);
}

} // namespace dorvex::shell
