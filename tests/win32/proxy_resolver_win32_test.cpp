#include "platform/proxy_resolver.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <windows.h>

namespace dorvex::platform {
namespace {

constexpr const wchar_t* connections_key =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The user's connection settings as the system's settings page stores them, and WinHTTP reads them:
// a version, a change counter, flags (1 direct, 2 manual proxy, 4 configuration script, 8 detection),
// then the proxy list, the bypass list and the script's address, each as a length and its characters.
std::vector<std::uint8_t> connection_settings(std::uint32_t flags, const std::string& proxy,
                                              const std::string& bypass) {
    std::vector<std::uint8_t> blob;
    const auto put = [&blob](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            blob.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    };
    const auto put_text = [&](const std::string& text) {
        put(static_cast<std::uint32_t>(text.size()));
        blob.insert(blob.end(), text.begin(), text.end());
    };
    put(0x46);
    put(1);
    put(flags);
    put_text(proxy);
    put_text(bypass);
    put_text("");
    blob.resize(blob.size() + 32, 0);
    return blob;
}

// Sets the current user's settings for one test and removes them afterwards.
class UserProxySettings {
public:
    UserProxySettings(std::uint32_t flags, const std::string& proxy, const std::string& bypass) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, connections_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "the settings key cannot be made";
            return;
        }
        const auto blob = connection_settings(flags, proxy, bypass);
        EXPECT_EQ(RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, blob.data(),
                                 static_cast<DWORD>(blob.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    ~UserProxySettings() {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, connections_key, L"DefaultConnectionSettings");
    }
    UserProxySettings(const UserProxySettings&) = delete;
    UserProxySettings& operator=(const UserProxySettings&) = delete;
};

std::string first_route(ProxyResolver& resolver, const char* url) {
    auto routes = resolver.lookup(url);
    if (!routes) {
        return "error: " + routes.error().message;
    }
    const auto& first = (*routes)->front();
    return first.kind == ProxyKind::direct ? "direct" : first.address();
}

TEST(WinHttpProxyResolver, TheUsersManualProxyAndBypassListDecide) {
    const UserProxySettings settings(0x3, "http=127.0.0.1:3128;https=127.0.0.1:3129", "*.intra;<local>");
    auto resolver = make_system_proxy_resolver();
    EXPECT_EQ(first_route(*resolver, "https://s.example/health"), "http://127.0.0.1:3129");
    EXPECT_EQ(first_route(*resolver, "http://s.example/"), "http://127.0.0.1:3128");
    EXPECT_EQ(first_route(*resolver, "https://files.intra/download/latest.json"), "direct");
    EXPECT_EQ(first_route(*resolver, "https://intranet:8443/"), "direct");
}

TEST(WinHttpProxyResolver, DirectWithoutAManualProxy) {
    {
        // The list is kept but switched off (flags: direct only).
        const UserProxySettings settings(0x1, "127.0.0.1:3128", "");
        EXPECT_EQ(first_route(*make_system_proxy_resolver(), "https://s.example/"), "direct");
    }
    // No settings at all.
    EXPECT_EQ(first_route(*make_system_proxy_resolver(), "https://s.example/"), "direct");
}

TEST(WinHttpProxyResolver, TheProxyVariablesCountWhereTheUsersSettingsNameNone) {
    ASSERT_EQ(_putenv("https_proxy=http://127.0.0.1:3130"), 0);
    EXPECT_EQ(first_route(*make_system_proxy_resolver(), "https://s.example/"), "http://127.0.0.1:3130");
    {
        const UserProxySettings settings(0x3, "127.0.0.1:3128", "");
        EXPECT_EQ(first_route(*make_system_proxy_resolver(), "https://s.example/"), "http://127.0.0.1:3128");
    }
    ASSERT_EQ(_putenv("https_proxy="), 0);
}

} // namespace
} // namespace dorvex::platform
