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
    // Read by libcurl and the engine's TLS library; a key log is a debugging aid, never wanted by a
    // user of a released program. Unset before any thread exists, as unsetenv is not thread-safe.
    // NOLINTNEXTLINE(concurrency-mt-unsafe): called before any thread exists (see above).
    (void)::unsetenv("SSLKEYLOGFILE");
}

} // namespace dorvex::platform
