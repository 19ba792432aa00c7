#pragma once

// PEM text split into its certificates, for the backends that trust the development certificates.

#include <string>
#include <string_view>
#include <vector>

namespace dorvex::runtime {

// Every "-----BEGIN CERTIFICATE-----" … "-----END CERTIFICATE-----" block of `pem`, markers
// included, in order. Text between blocks and a last block without its end marker are left out.
[[nodiscard]] std::vector<std::string> certificate_blocks(std::string_view pem);

} // namespace dorvex::runtime
