#include "platform/win32_services.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <windows.h>

// GCC 12 at -O3 takes the copies of a blob below for empty vectors (a known false positive).
#pragma GCC diagnostic ignored "-Wstringop-overflow"

namespace dorvex::platform {
namespace {

bytes bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// Wine's DPAPI seals with a key that is not the user's (a blob made in one wine prefix opens in
// another), so these tests show the behaviour around the system calls, not the protection itself.
// Wine also refuses to seal empty data; the shell never seals fewer than one byte.
TEST(Dpapi, RoundTripsWhatItSeals) {
    auto protection = make_data_protection();
    for (const std::string& plain : {std::string(1, '\0'), std::string(32, 's'), std::string(5000, 'x')}) {
        auto sealed = protection->protect(bytes_of(plain));
        ASSERT_TRUE(sealed) << sealed.error().message;
        if (plain.size() >= 32) {
            EXPECT_EQ(std::search(sealed->begin(), sealed->end(), plain.begin(), plain.end()), sealed->end());
        }
        auto opened = protection->unprotect(*sealed);
        ASSERT_TRUE(opened) << opened.error().message;
        EXPECT_EQ(*opened, bytes_of(plain));
    }
}

TEST(Dpapi, DamagedBlobsDoNotOpen) {
    auto protection = make_data_protection();
    auto sealed = protection->protect(bytes_of("a device seed of thirty-two bytes"));
    ASSERT_TRUE(sealed);
    ASSERT_GE(sealed->size(), 64u);

    // The blob ends with the sealed data and its signature; a changed byte there must be refused.
    auto damaged_data = *sealed;
    damaged_data[damaged_data.size() - 40] ^= 0x01;
    auto damaged_signature = *sealed;
    damaged_signature.back() ^= 0x01;
    auto truncated = *sealed;
    truncated.resize(truncated.size() - 1);
    for (const auto& blob :
         {damaged_data, damaged_signature, truncated, bytes_of("not a blob at all"), bytes{}}) {
        auto opened = protection->unprotect(blob);
        ASSERT_FALSE(opened) << "blob of " << blob.size() << " bytes";
        EXPECT_EQ(opened.error().code, errc::crypto);
        EXPECT_EQ(opened.error().message.rfind("DPAPI failed", 0), 0u) << opened.error().message;
    }
}

TEST(SystemSources, RandomBytesDiffer) {
    bytes first(64);
    bytes second(64);
    ASSERT_TRUE(random_bytes(first));
    ASSERT_TRUE(random_bytes(second));
    EXPECT_NE(first, second);
    EXPECT_NE(first, bytes(64));
    EXPECT_TRUE(random_bytes(std::span<std::uint8_t>{}));
}

TEST(SystemSources, DeviceNameIsComputerNameAsUtf8) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"COMPUTERNAME", L"ATELIER-\u0218TEFAN"));
    EXPECT_EQ(computer_name_variable(), "ATELIER-\xC8\x98TEFAN");
    EXPECT_EQ(device_name(), "ATELIER-\xC8\x98TEFAN");

    // An unpaired surrogate has no UTF-8 form: the variable does not count, the system's name does.
    ASSERT_TRUE(SetEnvironmentVariableW(L"COMPUTERNAME", L"PC-\xD800"));
    EXPECT_EQ(computer_name_variable(), "");
    ASSERT_TRUE(SetEnvironmentVariableW(L"COMPUTERNAME", nullptr));
    EXPECT_EQ(computer_name_variable(), "");
    EXPECT_FALSE(device_name().empty());
}

} // namespace
} // namespace dorvex::platform
