// The shell's own requests (sign-in, the status probe, the update) against a real proxy on loopback
// (tinyproxy), with the desktop's proxy settings given to GIO the way a GNOME session keeps them: a
// keyfile settings back end in the test's own config folder, and the desktop resolver chosen by
// GIO_USE_PROXY_RESOLVER.

#include "https_test_server.hpp"
#include "platform/proxy_resolver.hpp"
#include "shell/signin/sign_in.hpp"
#include "shell/update/updater.hpp"
#include "temp_folder.hpp"
#include "temp_services.hpp"
#include "test_signer.hpp"
#include "tinyproxy.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <thread>

namespace dorvex {
namespace {

using namespace std::chrono_literals;
using testing::free_port;
using testing::Tinyproxy;

// One config folder for the process: GIO reads the settings back end's place once.
const testing::TempFolder& config_home() {
    static const testing::TempFolder folder;
    return folder;
}

// Before anything asks GIO: the desktop's resolver, reading the keyfile below, and no proxy
// variables from whoever runs the tests.
const bool desktop_environment = [] {
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    ::setenv("XDG_CONFIG_HOME", config_home().path().c_str(), 1);
    ::setenv("GIO_USE_PROXY_RESOLVER", "gnome", 1);
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
    }
    return true;
}();

struct DesktopProxy {
    std::string mode = "manual";
    std::string ignore_hosts = "@as []"; // GVariant text
    int https_port = 0;                  // org.gnome.system.proxy.https
    int http_port = 0;                   // org.gnome.system.proxy.http, for every scheme when https has none
    std::string user;                    // the http proxy's credentials
    std::string password;
};

// Writes the desktop's settings and waits until GIO's resolver has taken them (the keyfile back end
// sees the change through a file monitor on this thread's main context).
void set_desktop_proxy(const DesktopProxy& settings, const std::string& probe_url,
                       const std::string& expected) {
    const auto folder = config_home().path() / "glib-2.0" / "settings";
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / "keyfile");
    file << "[system/proxy]\nmode='" << settings.mode << "'\nignore-hosts=" << settings.ignore_hosts << "\n";
    if (settings.https_port != 0) {
        file << "\n[system/proxy/https]\nhost='127.0.0.1'\nport=" << settings.https_port << "\n";
    } else {
        file << "\n[system/proxy/https]\nhost=''\n";
    }
    file << "\n[system/proxy/http]\nhost='" << (settings.http_port != 0 ? "127.0.0.1" : "")
         << "'\nport=" << settings.http_port << "\n";
    if (!settings.user.empty()) {
        file << "use-authentication=true\nauthentication-user='" << settings.user
             << "'\nauthentication-password='" << settings.password << "'\n";
    } else {
        file << "use-authentication=false\n";
    }
    file.close();
    std::string first;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        gchar** list =
            g_proxy_resolver_lookup(g_proxy_resolver_get_default(), probe_url.c_str(), nullptr, nullptr);
        first = list != nullptr && list[0] != nullptr ? list[0] : "";
        g_strfreev(list);
        if (first == expected) {
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    ADD_FAILURE() << "GIO did not take the settings: it says " << first << " for " << probe_url;
}

// The development server's part: sign-in, health and the update channel, on one HTTPS origin.
class ServerBehindProxy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_environment);
        package.assign(100'000, 'p');
        signature = signer.sign(package, shell::SignatureForm::prehashed, "version:0.2.0");
        auto& routes = server.routes();
        routes.Post("/auth/challenge", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"nonce":"n-1"})", "application/json");
        });
        routes.Post("/auth/login", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"ticket":"t-1"})", "application/json");
        });
        routes.Get("/health",
                   [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
        routes.Get("/download/latest.json", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"version":"0.2.0","url":")" + package_url + R"(","signature":")" +
                                     shell::testing::base64(signature) + "\"}",
                                 "application/json");
        });
        const auto send_package = [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(package, "application/octet-stream");
        };
        routes.Get("/download/p.run", send_package);
        // The package moved to another server, as to a content network.
        routes.Get("/download/moved.run", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(cdn.origin() + "/p.run", 302);
        });
        cdn.routes().Get("/p.run", send_package);
        server.start();
        cdn.start();
        probe_url = server.origin() + "/";
        package_url = server.origin() + "/download/p.run";
    }

    // The test's certificates, for the loopback host both servers are on.
    [[nodiscard]] platform::TlsTrust trust() const {
        return {.extra_pem = server.certificate_pem() + cdn.certificate_pem(), .host = "127.0.0.1"};
    }

    [[nodiscard]] shell::ServerAccess access() {
        return {.origin = server.origin(), .trust = trust(), .proxies = &proxies()};
    }

    [[nodiscard]] platform::ProxyResolver& proxies() {
        if (!m_proxies) {
            m_proxies =
                platform::make_cached_proxy_resolver(platform::make_system_proxy_resolver(), *services.clock);
        }
        return *m_proxies;
    }

    [[nodiscard]] shell::sign_in_result<std::string> sign_in() {
        return shell::sign_in(services.view(), {.server = access(), .login_tag = "test-tag-0001"}, "ana",
                              "pw");
    }

    // The update check and the package download, as the update task makes them; through the cached
    // decision unless told otherwise.
    [[nodiscard]] result<std::vector<std::uint8_t>> update(platform::ProxyResolver* through = nullptr) {
        shell::UpdaterOptions options;
        options.config.endpoints = {server.origin() + "/download/latest.json"};
        options.pubkey = signer.public_key_base64();
        options.current_version = "0.1.0";
        options.platform = {"linux", "x86_64", "run"};
        options.trust = trust();
        options.proxies = through != nullptr ? through : &proxies();
        options.start_installer = [](std::span<const std::uint8_t>,
                                     const shell::AvailableUpdate&) -> result<> { return {}; };
        auto updater = shell::build_updater(std::move(options));
        if (!updater) {
            return std::unexpected(updater.error());
        }
        auto found = (*updater)->check();
        if (!found || !*found) {
            return fail(errc::not_found, found ? "no update offered" : found.error().message);
        }
        return (*updater)->download(**found, {});
    }

    testing::TempServices services;
    shell::testing::TestSigner signer;
    std::string package;
    std::string signature;
    std::string probe_url;
    std::string package_url; // where the manifest says the package is
    testing::HttpsTestServer server;
    testing::HttpsTestServer cdn;
    std::unique_ptr<platform::ProxyResolver> m_fresh; // uncached, for a decision that just changed

private:
    std::unique_ptr<platform::ProxyResolver> m_proxies;
};

TEST_F(ServerBehindProxy, SignInStatusAndUpdateTunnelThroughTheDesktopsProxy) {
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.running());
    set_desktop_proxy({.https_port = proxy.port()}, probe_url,
                      "http://127.0.0.1:" + std::to_string(proxy.port()));

    const auto ticket = sign_in();
    ASSERT_TRUE(ticket.has_value()) << static_cast<int>(ticket.error().failure);
    EXPECT_EQ(*ticket, "t-1");
    EXPECT_EQ(shell::probe_server(access()), shell::ServerReach::up);
    const auto downloaded = update();
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error().message;
    EXPECT_EQ(downloaded->size(), package.size());
    // Challenge, login, health, manifest, package: each its own connection, each a tunnel. The
    // server's certificate was checked through them, against the extra certificate of the test.
    EXPECT_EQ(proxy.connects_to(server.port()), 5);
}

TEST_F(ServerBehindProxy, GoesDirectWhenTheDesktopSaysSoOrIgnoresTheHost) {
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.running());
    struct Case {
        const char* name;
        DesktopProxy settings;
    };
    const Case cases[] = {
        {"manual, host in the ignore list",
         {.ignore_hosts = "['ignored.example', '127.0.0.0/8']", .https_port = proxy.port()}},
        {"manual, host by name in the ignore list",
         {.ignore_hosts = "['127.0.0.1']", .http_port = proxy.port()}},
        {"no proxy", {.mode = "none", .https_port = proxy.port()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_desktop_proxy(c.settings, probe_url, "direct://");
        // A resolver of its own each time: the cache would keep the previous decision.
        m_fresh = platform::make_system_proxy_resolver();
        shell::ServerAccess direct = access();
        direct.proxies = m_fresh.get();
        EXPECT_EQ(shell::probe_server(direct), shell::ServerReach::up);
    }
    EXPECT_EQ(proxy.connects_to(server.port()), 0);
}

// A redirect to another address gets that address's own decision: the package moved to a server the
// ignore list sends direct while the update's own server is reached through the proxy, and the other
// way round. (Both servers are on the loopback address, told apart by their ports.)
TEST_F(ServerBehindProxy, ARedirectGetsTheDecisionForTheAddressItLeadsTo) {
    struct Case {
        const char* name = "";
        const testing::HttpsTestServer& ignored;
        const testing::HttpsTestServer& proxied;
        int server_tunnels = 0; // the manifest and the redirect, when they go through the proxy
        int cdn_tunnels = 0;
    };
    const Case cases[] = {
        {"the package's server is in the ignore list", cdn, server, 2, 0},
        {"the update's own server is in the ignore list", server, cdn, 0, 1},
    };
    package_url = server.origin() + "/download/moved.run";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tinyproxy proxy;
        ASSERT_TRUE(proxy.running());
        set_desktop_proxy({.ignore_hosts = "['127.0.0.1:" + std::to_string(c.ignored.port()) + "']",
                           .https_port = proxy.port()},
                          c.proxied.origin() + "/", "http://127.0.0.1:" + std::to_string(proxy.port()));
        m_fresh =
            platform::make_cached_proxy_resolver(platform::make_system_proxy_resolver(), *services.clock);
        const auto downloaded = update(m_fresh.get());
        ASSERT_TRUE(downloaded.has_value()) << downloaded.error().message;
        EXPECT_EQ(downloaded->size(), package.size());
        EXPECT_EQ(proxy.connects_to(server.port()), c.server_tunnels);
        EXPECT_EQ(proxy.connects_to(cdn.port()), c.cdn_tunnels);
    }
}

TEST_F(ServerBehindProxy, ARefusingProxyIsItsOwnErrorAndTheDesktopsCredentialsAreUsed) {
    Tinyproxy proxy("dorvex s3cret");
    ASSERT_TRUE(proxy.running());
    const std::string through = "http://127.0.0.1:" + std::to_string(proxy.port());
    set_desktop_proxy({.https_port = proxy.port()}, probe_url, through);

    const auto refused = sign_in();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().failure, shell::SignInFailure::proxy_auth);
    EXPECT_EQ(shell::probe_server(access()), shell::ServerReach::proxy_auth);
    const auto no_update = update();
    ASSERT_FALSE(no_update.has_value());

    // GNOME keeps credentials with the http proxy, which then serves every scheme.
    set_desktop_proxy({.http_port = proxy.port(), .user = "dorvex", .password = "s3cret"}, probe_url,
                      "http://dorvex:s3cret@127.0.0.1:" + std::to_string(proxy.port()));
    m_fresh = platform::make_system_proxy_resolver();
    shell::ServerAccess with_credentials = access();
    with_credentials.proxies = m_fresh.get();
    EXPECT_EQ(shell::probe_server(with_credentials), shell::ServerReach::up);
}

TEST_F(ServerBehindProxy, ProxyVariablesCountWhereTheDesktopSetsNone) {
    Tinyproxy proxy;
    ASSERT_TRUE(proxy.running());
    set_desktop_proxy({.mode = "none"}, probe_url, "direct://");
    const std::string address = "http://127.0.0.1:" + std::to_string(proxy.port());
    ::setenv("https_proxy", address.c_str(), 1);
    EXPECT_EQ(shell::probe_server(access()), shell::ServerReach::up);
    ::unsetenv("https_proxy");
    EXPECT_EQ(proxy.connects_to(server.port()), 1);
}

TEST_F(ServerBehindProxy, AProxyThatIsDownIsPassedOverForTheNextRoute) {
    // An automatic configuration's "PROXY a; DIRECT": the first way out is closed.
    class Listed final : public platform::ProxyResolver {
    public:
        result<platform::ProxyRoutes> lookup(std::string_view) override {
            std::vector<platform::ProxyRoute> routes;
            routes.push_back(*platform::parse_proxy_uri("http://127.0.0.1:" + std::to_string(free_port())));
            routes.push_back(*platform::parse_proxy_uri("direct://"));
            return std::make_shared<const std::vector<platform::ProxyRoute>>(std::move(routes));
        }
    } listed;
    shell::ServerAccess both = access();
    both.proxies = &listed;
    EXPECT_EQ(shell::probe_server(both), shell::ServerReach::up);
}

} // namespace
} // namespace dorvex
