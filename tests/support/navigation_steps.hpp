#pragma once

// Sequences of navigation steps through the navigation model, for its test (random sequences) and
// its fuzz target (sequences read from the input): the addresses they pick from and the run that
// checks the model's invariants after every step.

#include "shell/windows/navigation_model.hpp"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dorvex::shell::testing {

// Addresses a hostile page would try, the shell's own among them.
inline const std::vector<std::string>& hostile_addresses() {
    static const std::vector<std::string> addresses{
        "dorvex://localhost/public.html",
        "dorvex://localhost/public.html?lang=ro",
        "dorvex://localhost/public.html#x",
        "DORVEX://localhost/public.html",
        "dorvex://LOCALHOST/public.html",
        "dorvex://localhost:1420/public.html",
        "dorvex://a@localhost/public.html",
        "http://dorvex.localhost/public.html",
        "http://dorvex.localhost:1420/public.html",
        "https://dorvex.localhost./public.html",
        "https://server.example:8443/app",
        "https://server.example:8443/auth/ticket?t=a%26b",
        "https://evil.example/",
        "about:blank",
        "about:srcdoc",
        "blob:https://server.example:8443/0b6c",
        "data:text/html,hi",
        "file:///etc/passwd",
    };
    return addresses;
}

// Applies the steps in order. When one breaks an invariant: the model's account of it, then the
// steps up to that one (kind number and address, a line each).
inline std::optional<std::string> broken_invariant(NavigationModel& model, std::span<const NavStep> steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!model.apply(steps[i])) {
            std::string trace;
            for (const auto& step : steps.first(i + 1)) {
                trace += std::to_string(static_cast<int>(step.kind)) + " " + step.address + "\n";
            }
            return model.why() + "\nafter:\n" + trace;
        }
    }
    return std::nullopt;
}

} // namespace dorvex::shell::testing
