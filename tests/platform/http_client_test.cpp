/*
 * Runs http_request against an HTTPS server that lives in the same process, and checks either the
 * status and body that come back or the error code a failure is sorted into. The fixture registers
 * the routes, starts the server and puts its certificate into the trust settings that go along
 * with each request. A test builds a request, changes the field it is about, such as a time-out,
 * the body limit, the chunk receiver or the cancel token, and looks at the result.
 */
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
        // Joins Content-Type, X-Test and the body with "|", so a header that was not sent shows up
        // as an empty part. Status 201 shows that the client passes on the real status.
        routes.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_content(req.get_header_value("Content-Type") + "|" + req.get_header_value("X-Test") +
                                "|" + req.body,
                            "text/plain");
        });
        // Tells the caller its own source port, which stays the same for as long as a connection
        // is reused.
        routes.Get("/port", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::to_string(req.remote_port), "text/plain");
        });
        routes.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(2 * 1024 * 1024, 'b'), "application/octet-stream");
        });
        // The answer is held back in stall(), which gives the time-out and cancel tests a request
        // that is still waiting.
        routes.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            server.stall();
            res.set_content("late", "text/plain");
        });
        // Routes are in place before the server starts; the origin and port used in the tests'
        // URLs are read after it.
        server.start();
        trust.extra_pem = server.certificate_pem();
    }

    HttpRequest get(const std::string& path) { return HttpRequest{.url = server.origin() + path}; }

    dorvex::testing::HttpsTestServer server;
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

} // namespace
} // namespace dorvex::platform
