#include "platform/services.hpp"

#include <sodium.h>

namespace dorvex::platform {

result<> random_bytes(std::span<std::uint8_t> out) {
    // sodium_init() is safe to call from several threads and more than once; it fails only when the
    // system's random source cannot be opened.
    if (sodium_init() < 0) {
        return fail(errc::crypto, "no secure random source");
    }
    randombytes_buf(out.data(), out.size());
    return {};
}

} // namespace dorvex::platform
