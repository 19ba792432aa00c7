#pragma once

// Signs packages the way the minisign tool does, so that tests can make keys and signatures of
// their own on the fly. The committed fixtures, made by the tool itself, keep this honest.

#include "shell/update/minisign.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dorvex::shell::testing {

[[nodiscard]] std::string base64(std::string_view bytes);

class TestSigner {
public:
    TestSigner();
    // The public-key file text, and the form the build settings carry (base64 of that text).
    [[nodiscard]] std::string public_key_file() const;
    [[nodiscard]] std::string public_key_base64() const { return base64(public_key_file()); }
    [[nodiscard]] MinisignPublicKey public_key() const;
    // The signature file text for the data.
    [[nodiscard]] std::string sign(std::span<const std::uint8_t> data, SignatureForm form,
                                   std::string_view trusted_comment) const;
    [[nodiscard]] std::string sign(std::string_view data, SignatureForm form,
                                   std::string_view trusted_comment) const;

private:
    std::array<std::uint8_t, 8> m_key_id{};
    std::array<std::uint8_t, 32> m_public{};
    std::array<std::uint8_t, 64> m_secret{};
};

} // namespace dorvex::shell::testing
