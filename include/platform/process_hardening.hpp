#pragma once

namespace dorvex::platform {

// Keeps the secrets a released program holds (passwords being typed or sent, the device seed,
// tickets) from reaching the disk or another process: the process and the engine processes it
// starts write no core dump when they crash, other processes of the user cannot attach to it or read
// its memory, and no TLS session keys are written where SSLKEYLOGFILE points (the HTTP and TLS
// libraries would otherwise honour it). Call first thing in main, before any thread starts.
void harden_process() noexcept;

} // namespace dorvex::platform
