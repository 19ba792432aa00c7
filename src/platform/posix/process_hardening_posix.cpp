#include "platform/process_hardening.hpp"

#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace dorvex::platform {

void harden_process() noexcept {
    // Both: the limit is inherited by the engine's own processes, which hold the page and what is
    // typed into it; the flag also covers core handlers that ignore the limit.
    const rlimit no_core{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &no_core);
    (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Debugging aids, never wanted by a user of a released program: the TLS key log read by libcurl
    // and the engine's TLS library, the engine's remote inspectors (a loopback port through which
    // any local user could read the page, what is typed into it, and call the bridge as the page),
    // and the switch that starts the engine's processes outside their sandbox. Unset before any
    // thread exists, as unsetenv is not thread-safe.
    for (const char* name : debugging_variables) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): called before any thread exists (see above).
        (void)::unsetenv(name);
    }
}

} // namespace dorvex::platform
