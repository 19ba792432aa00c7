// The navigation rules meet pages that navigate however they like: scripts, redirects, frames, the
// element window steering its opener, the engine cancelling and the shell trying again. The input
// is a sequence of such steps over addresses a hostile page would try, plus one address of its own;
// whatever the sequence, the model's invariants must hold (see shell/windows/navigation_model.hpp).

#include "fuzz_support.hpp"
#include "navigation_steps.hpp"
#include "shell/windows/navigation_model.hpp"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* server = "https://server.example:8443";
constexpr const char* sign_in = "dorvex://localhost/public.html";

} // namespace

// Input: "<steps>\n--\n<address>": each pair of bytes of <steps> is one step (its kind, then its
// address: one of the hostile addresses the model's test uses or, past their end, <address>).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvex::shell;
    dorvex::fuzzing::Fields fields(dorvex::fuzzing::as_text(data, size));
    const auto steps_text = fields.next();
    const std::string own(fields.next());

    const auto& addresses = testing::hostile_addresses();
    std::vector<NavStep> steps;
    for (std::size_t i = 0; i + 1 < steps_text.size() && i < 512; i += 2) {
        const auto kind = static_cast<unsigned char>(steps_text[i]) % nav_step_kinds;
        const auto pick = static_cast<unsigned char>(steps_text[i + 1]) % (addresses.size() + 1);
        steps.push_back({static_cast<NavStepKind>(kind), pick < addresses.size() ? addresses[pick] : own});
    }
    NavigationModel model(server, sign_in);
    if (const auto broken = testing::broken_invariant(model, steps)) {
        std::fprintf(stderr, "%s\n", broken->c_str());
        fuzz_require(false);
    }
    return 0;
}
