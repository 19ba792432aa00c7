#include "platform/proxy_resolver.hpp"

#include "platform/proxy_settings.hpp"
#include "win32_text.hpp"

#include <cstdlib>
#include <windows.h>
#include <winhttp.h>

// WinHTTP's view of the user's proxy settings (the ones the system's browser and web engine follow):
// automatic detection and a configuration script first, through WinHttpGetProxyForUrl, and the
// manual proxy with its bypass list when there is neither or they give nothing.

namespace dorvex::platform {
namespace {

struct GlobalText {
    LPWSTR text = nullptr;
    GlobalText() = default;
    GlobalText(const GlobalText&) = delete;
    GlobalText& operator=(const GlobalText&) = delete;
    ~GlobalText() {
        if (text != nullptr) {
            GlobalFree(text);
        }
    }
    [[nodiscard]] std::string utf8() const { return text != nullptr ? win32::narrow(text) : std::string(); }
};

struct UserSettings {
    bool auto_detect = false;
    GlobalText script;
    GlobalText proxy;
    GlobalText bypass;
};

struct Session {
    HINTERNET handle = nullptr;
    Session() {
        handle = WinHttpOpen(L"Dorvex", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (handle != nullptr) {
            WinHttpCloseHandle(handle);
        }
    }
};

// The automatic configuration's answer, or nothing when there is none or it failed (no script found
// on the network, a script that cannot be fetched or run): the manual settings count then.
std::optional<ProxyRoutes> automatic_routes(const UserSettings& settings, const std::wstring& address,
                                            std::string_view url) {
    if (!settings.auto_detect && settings.script.text == nullptr) {
        return std::nullopt;
    }
    // One session for the program's life: WinHTTP keeps what detection found in it.
    static Session session;
    if (session.handle == nullptr) {
        return std::nullopt;
    }
    WINHTTP_AUTOPROXY_OPTIONS options{};
    if (settings.auto_detect) {
        options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
        options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
    }
    if (settings.script.text != nullptr) {
        options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
        options.lpszAutoConfigUrl = settings.script.text;
    }
    // The script's server may ask who the user is: the logon session answers, never a dialog.
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO info{};
    if (!WinHttpGetProxyForUrl(session.handle, address.c_str(), &options, &info)) {
        return std::nullopt;
    }
    GlobalText proxy;
    GlobalText bypass;
    proxy.text = info.lpszProxy;
    bypass.text = info.lpszProxyBypass;
    if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NO_PROXY || proxy.text == nullptr) {
        return direct_route();
    }
    return routes_from_windows_settings(proxy.utf8(), bypass.utf8(), url);
}

class WinHttpProxyResolver final : public ProxyResolver {
public:
    result<ProxyRoutes> lookup(std::string_view url) override {
        WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
        if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
            // No settings for this user at all: as the system would, go direct.
            return direct_route();
        }
        UserSettings settings;
        settings.auto_detect = config.fAutoDetect != FALSE;
        settings.script.text = config.lpszAutoConfigUrl;
        settings.proxy.text = config.lpszProxy;
        settings.bypass.text = config.lpszProxyBypass;
        auto address = win32::widen(url);
        if (!address) {
            return std::unexpected(address.error());
        }
        if (auto automatic = automatic_routes(settings, *address, url)) {
            return *automatic;
        }
        if (settings.proxy.text == nullptr) {
            // The user's settings name no proxy: the proxy environment variables count, as libcurl
            // read them before the system's settings were asked.
            return routes_from_environment(
                [](const char* name) -> std::optional<std::string> {
                    const char* value = std::getenv(name);
                    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
                },
                url);
        }
        return routes_from_windows_settings(settings.proxy.utf8(), settings.bypass.utf8(), url);
    }
};

} // namespace

std::unique_ptr<ProxyResolver> make_system_proxy_resolver() {
    return std::make_unique<WinHttpProxyResolver>();
}

} // namespace dorvex::platform
