#include "platform/services.hpp"

// <windows.h> must come before the other system headers.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
#include <ntsecapi.h>
// clang-format on

#include <algorithm>

namespace dorvex::platform {

result<> random_bytes(std::span<std::uint8_t> out) {
    // Both sources take at most a ULONG of bytes per call.
    constexpr std::size_t chunk = 1u << 20u;
    for (std::size_t at = 0; at < out.size(); at += chunk) {
        const auto length = static_cast<ULONG>(std::min(chunk, out.size() - at));
        if (BCRYPT_SUCCESS(
                BCryptGenRandom(nullptr, out.data() + at, length, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
            continue;
        }
        // The older source, for systems where the preferred generator is not available.
        if (RtlGenRandom(out.data() + at, length) == FALSE) {
            return fail(errc::crypto, "no secure random source");
        }
    }
    return {};
}

} // namespace dorvex::platform
