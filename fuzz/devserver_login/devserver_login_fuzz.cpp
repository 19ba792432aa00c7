// The development server reads the shell's login body. Whatever the server accepts, the shell's own
// writer must produce again from the same values, and the server must read that back unchanged, so
// that the two ends never disagree on a user name, password, nonce or device name.

#include "devserver/auth_service.hpp"
#include "fuzz_support.hpp"
#include "shell/signin/sign_in.hpp"

#include <array>
#include <optional>

namespace {

template <std::size_t N> std::array<std::uint8_t, N> from_hex_or_zero(std::string_view text) {
    std::array<std::uint8_t, N> bytes{};
    if (text.size() != 2 * N)
        return bytes;
    auto digit = [](char c) -> std::optional<std::uint8_t> {
        if (c >= '0' && c <= '9')
            return static_cast<std::uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f')
            return static_cast<std::uint8_t>(c - 'a' + 10);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < N; ++i) {
        const auto high = digit(text[2 * i]);
        const auto low = digit(text[2 * i + 1]);
        if (!high || !low)
            return {};
        bytes[i] = static_cast<std::uint8_t>(*high << 4u | *low);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto request = dorvex::devserver::parse_login_request(dorvex::fuzzing::as_text(data, size));
    if (!request)
        return 0;
    (void)dorvex::devserver::signature_valid("dorvex-login:", request->nonce, request->public_key,
                                             request->signature);

    const auto key = from_hex_or_zero<32>(request->public_key);
    const auto signature = from_hex_or_zero<64>(request->signature);
    const auto body = dorvex::shell::login_body(request->username, request->password, request->nonce, key,
                                                signature, request->device_name);
    const auto again = dorvex::devserver::parse_login_request(body);
    fuzz_require(again.has_value());
    fuzz_require(again->username == request->username && again->password == request->password &&
                 again->nonce == request->nonce && again->device_name == request->device_name);
    fuzz_require(again->public_key == dorvex::shell::to_hex(key));
    fuzz_require(again->signature == dorvex::shell::to_hex(signature));
    return 0;
}
