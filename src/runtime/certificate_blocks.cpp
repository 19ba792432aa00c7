#include "runtime/certificate_blocks.hpp"

namespace dorvex::runtime {

std::vector<std::string> certificate_blocks(std::string_view pem) {
    std::vector<std::string> out;
    constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view end = "-----END CERTIFICATE-----";
    std::size_t at = 0;
    while ((at = pem.find(begin, at)) != std::string_view::npos) {
        const auto stop = pem.find(end, at);
        if (stop == std::string_view::npos) {
            break;
        }
        out.emplace_back(pem.substr(at, stop + end.size() - at));
        at = stop + end.size();
    }
    return out;
}

} // namespace dorvex::runtime
