#pragma once

#include <expected>
#include <string>
#include <utility>

namespace dorvex {

// What went wrong, for the inside of the program. Pages never see these texts: command bodies turn
// them into catalogue codes at the bridge.
enum class errc {
    unknown,
    invalid_argument,
    not_found,
    io,
    network,
    timeout,
    tls,
    http_status,
    parse,
    crypto,
    unsupported,
    refused,
    gone,
    proxy_auth, // a proxy asked for credentials that the system's settings do not give
};

struct error {
    errc code = errc::unknown;
    std::string message;
};

template <class T = void> using result = std::expected<T, error>;

[[nodiscard]] inline std::unexpected<error> fail(errc code, std::string message) {
    return std::unexpected<error>(error{code, std::move(message)});
}

} // namespace dorvex
