#include "runtime/certificate_blocks.hpp"

#include <gtest/gtest.h>

namespace dorvex::runtime {
namespace {

constexpr std::string_view first = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----";
constexpr std::string_view second = "-----BEGIN CERTIFICATE-----\r\nBBBB\r\n-----END CERTIFICATE-----";

TEST(CertificateBlocks, KeepsWholeBlocksInOrderAndDropsEverythingElse) {
    const std::string two =
        "leading text\n" + std::string(first) + "\n# between\n" + std::string(second) + "\n";
    const std::string unterminated = std::string(first) + "\n-----BEGIN CERTIFICATE-----\nCCCC\n";
    const std::string key_only = "-----BEGIN PRIVATE KEY-----\nKKKK\n-----END PRIVATE KEY-----\n";
    const struct {
        std::string pem;
        std::vector<std::string> blocks;
    } cases[] = {
        {"", {}},
        {key_only, {}},
        {std::string(first), {std::string(first)}},
        {two, {std::string(first), std::string(second)}},
        {unterminated, {std::string(first)}},
        {key_only + std::string(second), {std::string(second)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(certificate_blocks(c.pem), c.blocks) << c.pem;
    }
}

} // namespace
} // namespace dorvex::runtime
