#include "platform/win32_services.hpp"
#include "win32_text.hpp"

// <windows.h> must come before the other system headers.
// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include <cstdint>
#include <limits>

namespace dorvex::platform {
namespace {

enum class direction { protect, unprotect };

// One call of the system's data protection for the current user: no description, no entropy, no
// prompt; only CRYPTPROTECT_UI_FORBIDDEN, so that a blob never depends on a secret of our own.
result<bytes> call_dpapi(std::span<const std::uint8_t> input, direction way) {
    // The system's blob length is 32 bits.
    if (input.size() > std::numeric_limits<DWORD>::max()) {
        return fail(errc::invalid_argument, "device key too large");
    }
    DATA_BLOB in{static_cast<DWORD>(input.size()), const_cast<BYTE*>(input.data())};
    DATA_BLOB out{0, nullptr};
    const BOOL ok =
        way == direction::protect
            ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
            : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (ok == FALSE || out.pbData == nullptr) {
        if (out.pbData != nullptr) {
            LocalFree(out.pbData);
        }
        return std::unexpected(win32::last_error(errc::crypto, "DPAPI failed"));
    }
    bytes copy(out.pbData, out.pbData + out.cbData);
    // What unprotection hands back is a secret; the system's copy is wiped before it is freed.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return copy;
}

class Dpapi final : public DataProtection {
public:
    result<bytes> protect(std::span<const std::uint8_t> plain) override {
        return call_dpapi(plain, direction::protect);
    }
    result<bytes> unprotect(std::span<const std::uint8_t> sealed) override {
        return call_dpapi(sealed, direction::unprotect);
    }
};

} // namespace

std::unique_ptr<DataProtection> make_data_protection() {
    return std::make_unique<Dpapi>();
}

} // namespace dorvex::platform
