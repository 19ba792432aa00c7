#pragma once

#include <array>

namespace dorvex::platform {

// The environment variables a released program removes from its environment at start.
inline constexpr std::array<const char*, 4> debugging_variables{"SSLKEYLOGFILE", "WEBKIT_INSPECTOR_SERVER",
                                                                "WEBKIT_INSPECTOR_HTTP_SERVER",
                                                                "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"};

// Keeps the secrets a released program holds (passwords being typed or sent, the device seed,
// tickets) from reaching the disk or another process: the process and the engine processes it
// starts write no core dump when they crash, other processes of the user cannot attach to it or read
// its memory, no TLS session keys are written where SSLKEYLOGFILE points (the HTTP and TLS
// libraries would otherwise honour it), and the engine opens no remote inspector and keeps its
// sandbox (debugging_variables). Call first thing in main, before any thread starts.
void harden_process() noexcept;

} // namespace dorvex::platform
