// The navigation rules meet pages that navigate however they like: scripts, redirects, frames, the
// element window steering its opener, the engine cancelling and the shell trying again. The input
// is a sequence of such steps over addresses a hostile page would try, plus one address of its own;
// whatever the sequence, the model's invariants must hold (see shell/nav/navigation_model.hpp).

#include "fuzz_support.hpp"
#include "shell/windows/navigation_model.hpp"

#include <array>
#include <string>

namespace {

constexpr const char* server = "https://server.example:8443";
constexpr const char* sign_in = "dorvex://localhost/public.html";

constexpr std::array<std::string_view, 15> addresses = {
    "dorvex://localhost/public.html",
    "dorvex://localhost/public.html?lang=ro",
    "DORVEX://localhost/public.html",
    "dorvex://localhost:1420/public.html",
    "dorvex://a@localhost/public.html",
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

} // namespace

// Input: "<steps>\n--\n<address>": each pair of bytes of <steps> is one step (its kind, then its
// address: one of the table above or, past its end, <address>).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dorvex::fuzzing::Fields fields(dorvex::fuzzing::as_text(data, size));
    const auto steps = fields.next();
    const std::string own(fields.next());

    dorvex::shell::NavigationModel model(server, sign_in);
    for (std::size_t i = 0; i + 1 < steps.size() && i < 512; i += 2) {
        const auto kind = static_cast<unsigned char>(steps[i]) % dorvex::shell::nav_step_kinds;
        const auto pick = static_cast<unsigned char>(steps[i + 1]) % (addresses.size() + 1);
        const dorvex::shell::NavStep step{static_cast<dorvex::shell::NavStepKind>(kind),
                                          pick < addresses.size() ? std::string(addresses[pick]) : own};
        if (!model.apply(step)) {
            std::fprintf(stderr, "%s\n", model.why().c_str());
            fuzz_require(false);
        }
    }
    return 0;
}
