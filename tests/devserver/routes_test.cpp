// The server over real HTTPS on loopback, with a certificate issued by a throw-away development CA.

#include "devserver/routes.hpp"

#include "device_signer.hpp"
#include "devserver/certificate.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace dorvex::devserver {
namespace {

namespace fs = std::filesystem;
using testing::DeviceSigner;

constexpr std::string_view tag = "dorvex-login:";

// Creates the parent folders first, so a test can write into a folder that does not exist yet.
// Binary mode keeps the bytes as given, which the length and body comparisons rely on.
void write(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class RoutesTest : public ::testing::Test {
protected:
    // Runs once for the whole suite: the certificates are made a single time and shared through
    // the static members, while the server itself is built anew for each test.
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("devserver-routes-" + std::to_string(::getpid()));
        const auto command =
            std::string(DORVEX_SOURCE_DIR) + "/scripts/make-dev-ca " + (root / "certs").string();
        // A failed script ends the set-up here, before a certificate is asked for from a folder
        // that may lack its CA.
        ASSERT_EQ(std::system(command.c_str()), 0);
        certificate = ensure_server_certificate(root / "certs").value();
    }
    static void TearDownTestSuite() { fs::remove_all(root); }

    // Gives each test its own service and server, so nonces, tickets and sessions held by one
    // test's service are unknown to the next. The page files are simply overwritten with the same
    // text.
    void SetUp() override {
        site = Site{.web = root / "web", .demo = root / "demo", .release = root / "release"};
        write(site.web / "public.html", "<p>public page</p>");
        write(site.demo / "index.html", "<p>demo interface</p>");
        fs::create_directories(site.release);
        // One user with a known password, and an invitation whose expiry is the largest 64-bit
        // value, so it cannot run out during a test.
        Directory directory{
            .users = {User{.username = "demo",
                           .password_hash = hash_password("demo-parola-2026", minimum_cost()).value(),
                           .device_limit = 2}},
            .invitations = {Invitation{.token = "t1", .username = "demo", .expires_at = INT64_MAX}}};
        auth = std::make_unique<AuthService>(
            std::move(directory), AuthSettings{.login_tag = std::string(tag), .pwhash_cost = minimum_cost()},
            nullptr);
        server = std::make_unique<httplib::SSLServer>(certificate.certificate.c_str(),
                                                      certificate.private_key.c_str());
        ASSERT_TRUE(server->is_valid());
        install_routes(*server, *auth, site);
        // The system picks a free port. Binding happens before the thread starts, so the port
        // number is known by the time a test builds its client; only the blocking accept loop runs
        // on the thread.
        port = server->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        thread = std::thread([this] { server->listen_after_bind(); });
    }

    void TearDown() override {
        // Stopping makes the blocking listen call return, so it has to come before the join. The
        // join has to happen too, because destroying a thread that is still joinable ends the
        // process.
        server->stop();
        thread.join();
        // The release folder goes after each test, since the update test begins by expecting that
        // no release exists.
        fs::remove_all(site.release);
    }

    // A client that checks the certificate against the development CA and the host name.
    [[nodiscard]] std::unique_ptr<httplib::SSLClient> client(const std::string& host = "localhost") const {
        auto c = std::make_unique<httplib::SSLClient>(host, port);
        c->set_ca_cert_path((root / "certs" / "ca.pem").c_str());
        c->enable_server_certificate_verification(true);
        return c;
    }

    // Runs the whole login: fetches a nonce, signs the tag followed by that nonce with the
    // device's key, posts both with the password and returns the ticket. A reply without a ticket
    // gives an empty string. The checks are EXPECT because ASSERT cannot be used in a function
    // that returns a value.
    [[nodiscard]] std::string sign_in(const DeviceSigner& device) {
        auto owned = client();
        auto& c = *owned;
        const auto challenge = c.Post("/auth/challenge", "", "application/octet-stream");
        EXPECT_TRUE(challenge) << httplib::to_string(challenge.error());
        const auto nonce = json::parse(challenge->body).at("nonce").get<std::string>();
        const json body{{"deviceName", "PC"},
                        {"nonce", nonce},
                        {"password", "demo-parola-2026"},
                        {"publicKey", device.public_key()},
                        {"signature", device.sign(tag, nonce)},
                        {"username", "demo"}};
        const auto login = c.Post("/auth/login", body.dump(), "application/json");
        EXPECT_EQ(login->status, 200) << login->body;
        return json::parse(login->body).value("ticket", std::string());
    }

    static inline fs::path root;
    static inline ServerCertificate certificate;
    Site site;
    // Declared before the server, so it is destroyed after it: the routes were given a reference
    // to this service.
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
};

TEST_F(RoutesTest, ATicketBecomesASessionCookieOnceAndTheDemoNeedsIt) {
    const auto ticket = sign_in(DeviceSigner(7));
    auto owned = client();
    auto& c = *owned;
    // The client does not follow redirects unless told to, so the 303 and its headers can be
    // inspected here.
    const auto handed_over = c.Get("/auth/ticket?t=" + ticket);
    ASSERT_TRUE(handed_over);
    EXPECT_EQ(handed_over->status, 303);
    EXPECT_EQ(handed_over->get_header_value("Location"), "/app/");
    const auto set_cookie = handed_over->get_header_value("Set-Cookie");
    for (const char* attribute : {"HttpOnly", "Secure", "SameSite=Lax", "Path=/"}) {
        EXPECT_NE(set_cookie.find(attribute), std::string::npos) << attribute << " in " << set_cookie;
    }
    // Keeps only the name and value, as a browser would send them back: "name=value; Path=/"
    // becomes "name=value".
    const auto cookie = set_cookie.substr(0, set_cookie.find(';'));
    // An unrelated cookie comes first, so the server has to find its own among several.
    const httplib::Headers with_cookie{{"Cookie", "theme=dark; " + cookie}};

    EXPECT_EQ(c.Get("/app/", with_cookie)->body, "<p>demo interface</p>");
    EXPECT_EQ(json::parse(c.Get("/api/session", with_cookie)->body)["username"], "demo");
    EXPECT_EQ(c.Get("/auth/ticket?t=" + ticket)->status, 403) << "a used ticket is refused";
    EXPECT_EQ(c.Get("/auth/ticket?t=")->status, 403);

    const auto anonymous = c.Get("/app/");
    EXPECT_EQ(anonymous->status, 303);
    EXPECT_EQ(anonymous->get_header_value("Location"), "/public.html");

    // The same cookie header is sent again afterwards, so the 303 shows that the session ended on
    // the server and not merely in the client.
    EXPECT_EQ(c.Post("/api/sign-out", with_cookie, "", "application/json")->status, 200);
    EXPECT_EQ(c.Get("/app/", with_cookie)->status, 303) << "signing out ends the session";
}

TEST_F(RoutesTest, MalformedLoginsAreRefusedWithACode) {
    auto owned = client();
    auto& c = *owned;
    // In turn: no JSON at all, an object without fields, JSON that is not an object, and an object
    // with only some of the fields.
    for (const char* body : {"", "{}", "[1]", R"({"username":"demo"})"}) {
        const auto reply = c.Post("/auth/login", body, "application/json");
        EXPECT_EQ(reply->status, 400) << body;
        EXPECT_EQ(json::parse(reply->body)["code"], "auth.bad_request");
    }
}

TEST_F(RoutesTest, PublicScreensAndTheirEndpoints) {
    auto owned = client("127.0.0.1");
    auto& c = *owned; // the certificate names the address too
    EXPECT_EQ(c.Get("/health")->status, 200);
    EXPECT_EQ(c.Get("/public.html")->body, "<p>public page</p>");
    EXPECT_EQ(c.Get("/invite?token=t1")->body, "<p>public page</p>");
    EXPECT_EQ(c.Get("/")->get_header_value("Location"), "/public.html");
    EXPECT_EQ(c.Post("/api/invite/check", R"({"token":"t1"})", "application/json")->body,
              R"({"username":"demo"})");
    const auto unknown = c.Post("/api/invite/check", R"({"token":"t2"})", "application/json");
    EXPECT_EQ(unknown->status, 404);
    // The token is the valid one and nothing else is sent, so this is refused as an incomplete
    // request with 400, unlike the 404 for an unknown token above.
    EXPECT_EQ(c.Post("/api/invite/accept", R"({"token":"t1"})", "application/json")->status, 400);
}

TEST_F(RoutesTest, TheUpdateChannelServesOnlyPlainFilesOfTheReleaseFolder) {
    auto owned = client();
    auto& c = *owned;
    EXPECT_EQ(c.Get("/download/latest.json")->status, 204) << "no release is no update";

    write(site.release / "latest.json", R"({"version":"0.1.6"})");
    const std::string package(100'000, 'x');
    write(site.release / "Dorvex-0.1.6-linux-x86_64.run", package);
    // The sign-in page's download link, under the name every Windows release also writes.
    const std::string setup(70'000, 'w');
    write(site.release / "Dorvex-setup.exe", setup);
    write(root / "secret.txt", "outside");
    write(site.release / ".hidden", "hidden");

    const auto manifest = c.Get("/download/latest.json");
    EXPECT_EQ(manifest->status, 200);
    EXPECT_EQ(manifest->get_header_value("Content-Type"), "application/json");
    const auto download = c.Get("/download/Dorvex-0.1.6-linux-x86_64.run");
    EXPECT_EQ(download->status, 200);
    EXPECT_EQ(download->get_header_value("Content-Length"), "100000") << "the updater shows progress from it";
    EXPECT_EQ(download->body, package);
    const auto windows = c.Get("/download/Dorvex-setup.exe");
    EXPECT_EQ(windows->status, 200);
    EXPECT_EQ(windows->body, setup);
    for (const char* path : {"/download/..%2Fsecret.txt", "/download/.hidden", "/download/missing.run"}) {
        EXPECT_EQ(c.Get(path)->status, 404) << path;
    }
}

} // namespace
} // namespace dorvex::devserver
