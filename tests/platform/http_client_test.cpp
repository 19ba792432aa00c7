#include "platform/http_client.hpp"

#include "https_test_server.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace dorvex::platform {
namespace {

using namespace std::chrono_literals;

class HttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        auto& routes = server.routes();
        routes.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hi", "text/plain");
        });
        routes.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Test") +
                                "|" + req.body,
                            "text/plain");
        });
        routes.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        routes.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2 * 1024 * 1024, 'b'), "application/octet-stream");
        });
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            server.stall();
            res.set_content("late", "text/plain");
        });
        // /redirect?status=N&to=ADDRESS, with a body of its own that is not the answer's.
        const auto redirect = [](const httplib::Request& req, httplib::Response& res) {
            res.set_redirect(req.get_param_value("to"), std::stoi(req.get_param_value("status")));
            res.set_content("moved", "text/plain");
        };
        const auto show = [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.method + "|" + req.get_header_value("Authorization") + "|" + req.body,
                            "text/plain");
        };
        for (auto* each : {&server, &other}) {
            each->routes().Get("/redirect", redirect);
            each->routes().Post("/redirect", redirect);
            each->routes().Get("/show", show);
            each->routes().Post("/show", show);
        }
        server.start();
        other.start();
        trust = {.extra_pem = server.certificate_pem() + other.certificate_pem(), .host = "127.0.0.1"};
    }

    HttpRequest get(const std::string& path) { return HttpRequest{.url = server.origin() + path}; }

    dorvex::testing::HttpsTestServer server;
    dorvex::testing::HttpsTestServer other; // another origin: the same host, another port
    TlsTrust trust;
};

TEST_F(HttpClient, ExchangesOverVerifiedTls) {
    auto hello = http_request(get("/hello"), trust);
    ASSERT_TRUE(hello) << hello.error().message;
    EXPECT_EQ(hello->status, 200);
    EXPECT_EQ(hello->body, "hi");
    EXPECT_EQ(hello->content_length, 2u);

    HttpRequest post{
        .method = "POST", .url = server.origin() + "/echo", .headers = {{"X-Test", "yes"}}, .body = "{}"};
    auto echoed = http_request(post, trust);
    ASSERT_TRUE(echoed) << echoed.error().message;
    EXPECT_EQ(echoed->status, 201);
    // No form content type is made up for a body the caller did not label.
    EXPECT_EQ(echoed->body, "|yes|{}");

    post.headers.emplace_back("Content-Type", "application/json");
    echoed = http_request(post, trust);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->body, "application/json|yes|{}");
}

TEST_F(HttpClient, EveryCallOpensItsOwnConnection) {
    auto first = http_request(get("/port"), trust);
    auto second = http_request(get("/port"), trust);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->body, second->body);
}

TEST_F(HttpClient, FailuresAreSortedIntoTimeoutTlsAndNetwork) {
    dorvex::testing::HttpsTestServer stranger; // a certificate nobody trusts
    stranger.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
    });
    stranger.start();

    // Two limits on the same stalled route: one caps the whole exchange, the other the wait for
    // data. Both must end as errc::timeout.
    HttpRequest total = get("/stall");
    total.total_timeout = 300ms;
    HttpRequest silent = get("/stall");
    silent.read_timeout = 300ms;
    // The route sends 2 MiB against a limit of 1 MiB. Going over the limit is reported as
    // errc::network.
    HttpRequest too_big = get("/big");
    too_big.max_body = 1024 * 1024;
    HttpRequest plain_http{.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/hello",
                           .https_only = true};
    HttpRequest closed_port{.url = "https://127.0.0.1:1/hello"};

    struct Case {
        const char* name;
        HttpRequest request;
        errc expected;
    };
    const Case cases[] = {
        {"untrusted certificate", HttpRequest{.url = stranger.origin() + "/hello"}, errc::tls},
        {"total time-out", total, errc::timeout},
        {"nothing received", silent, errc::timeout},
        {"body over the limit", too_big, errc::network},
        {"http when only https is allowed", plain_http, errc::network},
        {"nobody listening", closed_port, errc::network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = http_request(c.request, trust);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().code, c.expected) << answer.error().message;
    }
}

TEST_F(HttpClient, StreamsTheBodyAndStopsWhenTheReceiverSaysSo) {
    std::uint64_t received = 0;
    std::optional<std::uint64_t> announced;
    HttpRequest stream = get("/big");
    // Returning true asks for more. The chunk sizes must add up to 2 * 1024 * 1024 = 2097152
    // bytes, the same number as the announced length.
    stream.on_chunk = [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> length) {
        received += chunk.size();
        announced = length;
        return true;
    };
    auto answer = http_request(stream, trust);
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(received, 2u * 1024 * 1024);
    EXPECT_EQ(announced, 2u * 1024 * 1024);
    // With a receiver set, the bytes go there and the answer's own body stays empty.
    EXPECT_TRUE(answer->body.empty());

    stream.on_chunk = [](std::span<const std::uint8_t>, std::optional<std::uint64_t>) { return false; };
    auto stopped = http_request(stream, trust);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().code, errc::network);
}

// A cancelled token ends a request that waits on a silent server (long before any time-out) and
// refuses new ones at once; the program-wide token is what every request honours by default.
TEST_F(HttpClient, CancelledTokenEndsWaitingAndLaterRequests) {
    EXPECT_EQ(get("/hello").cancel, &program_cancel());
    CancelToken token;
    HttpRequest waiting = get("/stall");
    // The error code shows what ended the wait: errc::gone for the token, errc::timeout had the
    // time run out.
    waiting.total_timeout = 60s;
    waiting.cancel = &token;
    std::thread canceller([&token] {
        std::this_thread::sleep_for(300ms);
        token.cancel();
    });
    auto ended = http_request(waiting, trust);
    // Joined before the first assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole program.
    canceller.join();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().code, errc::gone) << ended.error().message;

    // The token stays cancelled, so even a route that answers at once is refused.
    HttpRequest later = get("/hello");
    later.cancel = &token;
    auto refused = http_request(later, trust);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, errc::gone);
}

// Each redirect is an exchange of its own: the method and body as browsers carry them on, credentials
// kept from another origin, only the final answer's body delivered, and never from https to http.
TEST_F(HttpClient, FollowsRedirectsOneExchangeAtATime) {
    const auto to = [](const dorvex::testing::HttpsTestServer& target, int status) {
        return "/redirect?status=" + std::to_string(status) + "&to=" + target.origin() + "/show";
    };
    // A plain http server that would answer (listening from its bind on), so that only the rule stops
    // the request there.
    httplib::Server plain;
    plain.Get("/show", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain", "text/plain");
    });
    const int plain_port = plain.bind_to_any_port("127.0.0.1");
    std::thread plain_thread([&plain] { plain.listen_after_bind(); });
    const std::string plain_http = "http://127.0.0.1:" + std::to_string(plain_port) + "/show";
    struct Case {
        const char* name = "";
        const char* method = "GET";
        std::string path;
        std::string expected; // the answer's body, or "" for a failure
        int max_redirects = 5;
    };
    const Case cases[] = {
        {"303 after a POST goes on as a GET without the body", "POST", to(server, 303), "GET|Bearer t|"},
        {"302 after a POST too", "POST", to(server, 302), "GET|Bearer t|"},
        {"307 keeps the method and the body", "POST", to(server, 307), "POST|Bearer t|{}"},
        {"credentials are not sent to another origin", "GET", to(other, 302), "GET||"},
        {"never from https to http", "GET", "/redirect?status=302&to=" + plain_http, ""},
        {"a redirect loop ends", "GET", "/redirect?status=302&to=/redirect%3Fstatus%3D302%26to%3D/show", "",
         1},
        {"without following, the redirect is the answer", "GET", to(server, 302), "moved", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = get(c.path);
        request.method = c.method;
        request.headers = {{"Authorization", "Bearer t"}};
        request.body = request.method == "POST" ? "{}" : "";
        request.max_redirects = c.max_redirects;
        std::string streamed;
        request.on_chunk = [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t>) {
            streamed.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
            return true;
        };
        const auto answer = http_request(request, trust);
        if (c.expected.empty()) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error().code, errc::network) << answer.error().message;
        } else {
            ASSERT_TRUE(answer) << answer.error().message;
            EXPECT_EQ(streamed, c.expected);
        }
    }
    plain.stop();
    plain_thread.join();
}

// The extra certificate counts for the one host it is meant for: the same server under another
// loopback name, or reached there by a redirect, is checked against the system's store alone.
TEST_F(HttpClient, TheExtraCertificateCountsForItsHostOnly) {
    const TlsTrust for_localhost{.extra_pem = server.certificate_pem(), .host = "localhost"};
    const std::string by_name = "https://localhost:" + std::to_string(server.port());
    auto trusted = http_request(HttpRequest{.url = by_name + "/hello"}, for_localhost);
    ASSERT_TRUE(trusted) << trusted.error().message;
    EXPECT_EQ(trusted->body, "hi");

    struct Case {
        const char* name = "";
        HttpRequest request;
        TlsTrust trust;
    };
    const Case cases[] = {
        {"another host", HttpRequest{.url = server.origin() + "/hello"}, for_localhost},
        {"another host by a redirect",
         HttpRequest{.url = by_name + "/redirect?status=302&to=" + server.origin() + "/hello",
                     .max_redirects = 5},
         for_localhost},
        {"no host named",
         HttpRequest{.url = server.origin() + "/hello"},
         {.extra_pem = server.certificate_pem()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = http_request(c.request, c.trust);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, errc::tls) << refused.error().message;
    }
}

} // namespace
} // namespace dorvex::platform
