// The updater against a real HTTPS server on loopback: manifests in every form the server may
// publish, packages with and without a length, bad signatures, and servers that stall.

#include "shell/update/updater.hpp"
#include "test_signer.hpp"
#include "tls_loopback_server.hpp"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace dorvex::shell {
namespace {

using namespace std::chrono_literals;
using testing::base64;
using testing::TestSigner;

// Waits in small steps so that the server can still be stopped at the end of a test.
void hold(const dorvex::testing::TlsLoopbackServer& server, std::chrono::milliseconds length) {
    // The deadline is fixed once on the monotonic clock, so a change of the system time cannot
    // stretch the wait. The return can be late by about one 20 ms nap, and it comes early once the
    // server is stopping.
    const auto until = std::chrono::steady_clock::now() + length;
    while (!server.stopping() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(20ms);
    }
}

class UpdaterHttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        package = std::string(300'000, '\0');
        for (std::size_t i = 0; i < package.size(); ++i) {
            package[i] = static_cast<char>(i * 7 + 3);
        }
        auto& r = server.routes();
        const auto manifest = [this](const std::string& text) {
            return [this, text](const httplib::Request& request, httplib::Response& response) {
                remember(request);
                response.set_content(text, "application/json");
            };
        };
        r.Get("/m/none", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.status = 204;
        });
        r.Get("/m/broken", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.status = 500;
        });
        r.Get("/m/single", manifest(R"({"version":"v0.2.0","url":"https://h/single.run","signature":"s"})"));
        r.Get("/m/platforms",
              manifest(R"({"version":"0.2.0","url":"https://h/top","signature":"t","platforms":{
            "linux-x86_64":{"url":"https://h/plain.run","signature":"s"},
            "linux-x86_64-run":{"url":"https://h/run.run","signature":"s"}}})"));
        r.Get(
            "/m/plain-key",
            manifest(
                R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/plain.run","signature":"s"}}})"));
        r.Get(
            "/m/other-bundle",
            manifest(
                R"({"version":"0.2.0","platforms":{"linux-x86_64-deb":{"url":"https://h/p.deb","signature":"s"}}})"));
        r.Get("/m/same", manifest(R"({"version":"0.1.5","url":"https://h/p.run","signature":"s"})"));
        r.Get("/m/older", manifest(R"({"version":"0.1.4","url":"https://h/p.run","signature":"s"})"));
        r.Get("/m/garbage", manifest("<html>maintenance</html>"));
        r.Get(R"(/m/vars/(.*))", manifest(R"({"version":"0.2.0","url":"https://h/p.run","signature":"s"})"));

        r.Get("/p/sized", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.set_content(package, "application/octet-stream");
        });
        r.Get("/p/unsized", [this](const httplib::Request& request, httplib::Response& response) {
            remember(request);
            response.set_chunked_content_provider(
                "application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
                    const auto n = std::min<std::size_t>(8192, package.size() - offset);
                    sink.write(package.data() + offset, n);
                    if (offset + n == package.size()) {
                        sink.done();
                    }
                    return true;
                });
        });
        r.Get("/p/empty", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("", "application/octet-stream");
        });
        r.Get("/p/missing",
              [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
        // Sends half of the announced body, then nothing.
        r.Get("/p/stalled", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(package.size(), "application/octet-stream",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset == 0) {
                                                  sink.write(package.data(), package.size() / 2);
                                                  return true;
                                              }
                                              hold(server, 15s);
                                              return false;
                                          });
        });
        // Keeps sending a byte now and then, so no single read ever waits long.
        r.Get("/p/trickle", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this](std::size_t offset, httplib::DataSink& sink) {
                                                      hold(server, 100ms);
                                                      sink.write(package.data() + offset, 1);
                                                      return !server.stopping() && offset < 300;
                                                  });
        });
        // Sends the package in ten pieces over about three seconds: slow, but never silent for long.
        r.Get("/p/slow", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(package.size(), "application/octet-stream",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              hold(server, 300ms);
                                              const auto n =
                                                  std::min(package.size() / 10, package.size() - offset);
                                              return sink.write(package.data() + offset, n);
                                          });
        });
        // Announces 2,048 bytes and sends one every 50 ms: never silent, done after 100 s.
        r.Get("/p/drip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(2048, "application/octet-stream",
                                          [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              hold(server, 50ms);
                                              return !server.stopping() &&
                                                     sink.write(package.data() + offset, 1);
                                          });
        });
        // Announces a terabyte and sends a trickle of it.
        r.Get("/p/huge", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(std::size_t{1} << 40, "application/octet-stream",
                                          [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                              hold(server, 50ms);
                                              return sink.write(package.data(), 1024);
                                          });
        });
        // /r/<hops>/<path>: redirects <hops> times on this server, then to <path>.
        r.Get(R"(/r/(\d+)(/.*))", [this](const httplib::Request& request, httplib::Response& response) {
            const int hops = std::stoi(request.matches[1]);
            const std::string rest = request.matches[2];
            response.set_redirect(hops > 1 ? "/r/" + std::to_string(hops - 1) + rest : rest, 302);
        });
        // A redirect from https to plain http, on the same host and port.
        r.Get(R"(/to-http(/.*))", [this](const httplib::Request& request, httplib::Response& response) {
            auto target = server.origin() + std::string(request.matches[1]);
            target.replace(0, 5, "http");
            response.set_redirect(target, 302);
        });
        server.start();
    }

    // Called from handlers on server threads, hence the lock. The values are copied because the
    // request does not outlive its handler. A header that was not sent is recorded as an empty
    // string.
    void remember(const httplib::Request& request) {
        const std::lock_guard lock(mutex);
        seen.push_back(
            {request.path, request.get_header_value("Accept"), request.get_header_value("User-Agent")});
    }

    result<std::unique_ptr<UpdateSource>> make(std::vector<std::string> endpoints,
                                               UpdaterTimeouts timeouts = {5s, 5s, 5s, 5s}) {
        UpdaterOptions options;
        for (auto& endpoint : endpoints) {
            options.config.endpoints.push_back(endpoint.starts_with("/") ? server.origin() + endpoint
                                                                         : endpoint);
        }
        options.pubkey = signer.public_key_base64();
        options.current_version = "0.1.5";
        options.platform = {"linux", "x86_64", "run"};
        options.timeouts = timeouts;
        options.max_package = max_package;
        options.trust = {.extra_pem = server.certificate_pem(), .host = "127.0.0.1"};
        options.start_installer = [](std::span<const std::uint8_t>, const AvailableUpdate&) -> result<> {
            return {};
        };
        return build_updater(std::move(options));
    }

    // Makes the update by hand, so a test can download any path without a check() first. The
    // version is fixed at 0.2.0, and a version in the signed comment is compared with it. The raw
    // signature text is wrapped in base64 here, so callers must not encode it themselves.
    AvailableUpdate offer(const std::string& path, const std::string& signature) const {
        return {"0.2.0", server.origin() + path, base64(signature)};
    }

    struct Seen {
        std::string path, accept, user_agent;
    };
    TestSigner signer;
    std::string package;
    // Begins at the updater's own default, so tests that are not about the bound run with the
    // normal one.
    std::size_t max_package = UpdaterOptions{}.max_package;
    std::mutex mutex;
    std::vector<Seen> seen;
    // Last, so that it stops (and its handlers end) before the members they use are gone.
    dorvex::testing::TlsLoopbackServer server;
};

TEST_F(UpdaterHttpsTest, ChecksEveryManifestForm) {
    // check() has two layers: a result that may hold an error, and inside it an optional update.
    // The three outcomes map to an error, an empty optional and a filled one.
    struct Case {
        std::vector<std::string> endpoints;
        enum { update, no_update, failure } outcome;
        const char* url = "";
    };
    // The single manifest says v0.2.0, yet the test expects 0.2.0, so the leading v has to be
    // dropped. The path /m/nothing-here has no route and gives a 404. Port 1 stands for an
    // endpoint that cannot be reached at all.
    const Case cases[] = {
        {{"/m/none"}, Case::no_update},
        {{"/m/single"}, Case::update, "https://h/single.run"},
        {{"/m/platforms"}, Case::update, "https://h/run.run"},
        {{"/m/plain-key"}, Case::update, "https://h/plain.run"},
        {{"/m/other-bundle"}, Case::failure},
        {{"/m/same"}, Case::no_update},
        {{"/m/older"}, Case::no_update},
        {{"/m/garbage"}, Case::failure},
        {{"/m/broken"}, Case::failure},
        {{"/m/nothing-here"}, Case::failure},
        // A failing endpoint passes the turn to the next one; a 204 ends the check.
        {{"/m/broken", "/m/garbage", "/m/single"}, Case::update, "https://h/single.run"},
        {{"/m/none", "/m/single"}, Case::no_update},
        {{"https://127.0.0.1:1/closed", "/m/single"}, Case::update, "https://h/single.run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoints.back());
        auto updater = make(c.endpoints);
        ASSERT_TRUE(updater.has_value());
        const auto found = (*updater)->check();
        // The outer layer must be settled first, since reading the optional of a failed check
        // would not be valid.
        ASSERT_EQ(found.has_value(), c.outcome != Case::failure);
        if (c.outcome == Case::failure) {
            continue;
        }
        ASSERT_EQ(found->has_value(), c.outcome == Case::update);
        if (c.outcome == Case::update) {
            EXPECT_EQ((*found)->version, "0.2.0");
            EXPECT_EQ((*found)->url, c.url);
        }
    }
    const std::lock_guard lock(mutex);
    ASSERT_FALSE(seen.empty());
    // The first recorded request belongs to the first case, /m/none. The version in the user agent
    // is the installed one that make() sets, not the offered one.
    EXPECT_EQ(seen.front().accept, "application/json");
    EXPECT_EQ(seen.front().user_agent, "dorvex-updater/0.1.5");
}

TEST_F(UpdaterHttpsTest, SubstitutesTemplateVariablesAndRefusesPlainHttp) {
    // Three variables have plain braces and one has them percent-encoded, as a URL library may
    // write them. Both spellings must be replaced.
    auto updater = make({"/m/vars/{{target}}-{{arch}}-%7B%7Bbundle_type%7D%7D/{{current_version}}"});
    ASSERT_TRUE(updater.has_value());
    ASSERT_TRUE((*updater)->check().has_value());
    {
        const std::lock_guard lock(mutex);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back().path, "/m/vars/linux-x86_64-run/0.1.5");
    }
    // The refusal comes from building the updater, before any request. In the next line one plain
    // http entry spoils the whole list, although the first entry is good; an empty list is refused
    // as well.
    EXPECT_FALSE(make({"http://127.0.0.1:8080/latest.json"}).has_value());
    EXPECT_FALSE(make({"/m/single", "http://127.0.0.1:8080/latest.json"}).has_value());
    EXPECT_FALSE(make({}).has_value());
}

TEST_F(UpdaterHttpsTest, DownloadsAndVerifiesWithOrWithoutALength) {
    // A tab separates the fields of the signed comment. One signature serves both paths, because
    // they deliver the same bytes.
    const auto signature = signer.sign(package, SignatureForm::prehashed, "timestamp:1\tversion:0.2.0");
    for (const char* path : {"/p/sized", "/p/unsized"}) {
        SCOPED_TRACE(path);
        auto updater = make({"/m/single"});
        ASSERT_TRUE(updater.has_value());
        std::uint64_t received = 0;
        std::vector<std::optional<std::uint64_t>> totals;
        // The callback gets the size of each piece, not a running sum, so the test adds the pieces
        // up and compares the sum with the package size.
        const auto downloaded = (*updater)->download(
            offer(path, signature), [&](std::size_t chunk, std::optional<std::uint64_t> total) {
                received += chunk;
                totals.push_back(total);
            });
        ASSERT_TRUE(downloaded.has_value()) << downloaded.error().message;
        EXPECT_EQ(*downloaded, std::vector<std::uint8_t>(package.begin(), package.end()));
        EXPECT_EQ(received, package.size());
        // Without this check the loop below would pass even if progress had never been reported.
        ASSERT_FALSE(totals.empty());
        const std::optional<std::uint64_t> expected = std::string_view(path) == "/p/sized"
                                                          ? std::optional<std::uint64_t>(package.size())
                                                          : std::nullopt;
        for (const auto& total : totals) {
            EXPECT_EQ(total, expected);
        }
    }
    const std::lock_guard lock(mutex);
    // Packages are asked for as binary data, while the manifest request asks for JSON.
    EXPECT_EQ(seen.back().accept, "application/octet-stream");
}

TEST_F(UpdaterHttpsTest, RefusesPackagesThatDoNotMatchTheirSignature) {
    const TestSigner other_vendor;
    auto changed = package;
    // Flips a single bit: index 1234 holds 1234 * 7 + 3 = 8641, which is 0xC1 modulo 256 and
    // becomes 0xE1. The server still sends the unchanged package, so the signature is the side
    // that differs.
    changed[1234] ^= 0x20;
    struct Case {
        const char* what;
        const char* path;
        std::string signature;
        bool accepted;
    };
    // The accepted rows show that both signature forms work, that a comment may lack a version
    // under the settings used here, and that an empty package is valid if signed as such. In the
    // row signed for 0.2.1 the bytes and the key are right, and only the version in the comment
    // conflicts with the offered 0.2.0.
    const Case cases[] = {
        {"legacy form", "/p/sized", signer.sign(package, SignatureForm::legacy, "version:0.2.0"), true},
        {"no version in the comment", "/p/sized",
         signer.sign(package, SignatureForm::prehashed, "timestamp:1"), true},
        {"empty package, signed", "/p/empty", signer.sign("", SignatureForm::prehashed, "version:0.2.0"),
         true},
        {"empty package, signature of another", "/p/empty",
         signer.sign(package, SignatureForm::prehashed, ""), false},
        {"one byte changed", "/p/sized", signer.sign(changed, SignatureForm::prehashed, "version:0.2.0"),
         false},
        {"another vendor's key", "/p/sized",
         other_vendor.sign(package, SignatureForm::prehashed, "version:0.2.0"), false},
        {"signed for another version", "/p/sized",
         signer.sign(package, SignatureForm::prehashed, "version:0.2.1"), false},
        {"not found", "/p/missing", signer.sign(package, SignatureForm::prehashed, "version:0.2.0"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto updater = make({"/m/single"});
        ASSERT_TRUE(updater.has_value());
        // An empty progress callback is allowed, so the caller need not supply one.
        const auto downloaded = (*updater)->download(offer(c.path, c.signature), {});
        EXPECT_EQ(downloaded.has_value(), c.accepted);
    }
}

TEST_F(UpdaterHttpsTest, APackageEndsWhenItStallsNotWhenItIsSlow) {
    const auto signature = signer.sign(package, SignatureForm::prehashed, "version:0.2.0");
    // The manifest's total limit is a second; the package has only the stall limit of a second.
    const UpdaterTimeouts timeouts{.total = 1s, .connect = 5s, .read = 1s, .package_stall = 1s};
    auto updater = make({"/m/single"}, timeouts);
    ASSERT_TRUE(updater.has_value());

    // The server would hold on for far longer: only the stall limit can end this transfer.
    const auto stalled = (*updater)->download(offer("/p/stalled", signature), {});
    ASSERT_FALSE(stalled.has_value());
    // The code matters as much as the failure: a broken connection or a bad signature would also
    // fail, but not as a timeout.
    EXPECT_EQ(stalled.error().code, errc::timeout) << stalled.error().message;

    // Uses the same updater again, so this also shows that a timed-out download leaves it usable.
    const auto slow = (*updater)->download(offer("/p/slow", signature), {});
    ASSERT_TRUE(slow.has_value()) << slow.error().message;
    EXPECT_EQ(slow->size(), package.size());
}

// A sender that is never silent for long but too slow is ended by the package's deadline: here a
// second plus the length at 1 KiB/s, with a length announced (three seconds) or without one (the
// bytes received must keep up with the rate after the second). Senders that would go on for 30 s
// and 100 s; a slow but steady one is still taken whole.
TEST_F(UpdaterHttpsTest, ASlowSenderIsEndedByTheDeadline) {
    const auto signature = signer.sign(package, SignatureForm::prehashed, "version:0.2.0");
    const UpdaterTimeouts timeouts{.total = 5s,
                                   .connect = 5s,
                                   .read = 5s,
                                   .package_stall = 5s,
                                   .package_grace = 1s,
                                   .package_min_rate = 1024};
    auto updater = make({"/m/single"}, timeouts);
    ASSERT_TRUE(updater.has_value());
    for (const char* path : {"/p/drip", "/p/trickle"}) {
        SCOPED_TRACE(path);
        const auto started = std::chrono::steady_clock::now();
        const auto downloaded = (*updater)->download(offer(path, signature), {});
        ASSERT_FALSE(downloaded.has_value());
        EXPECT_EQ(downloaded.error().code, errc::timeout) << downloaded.error().message;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    }
    const auto slow = (*updater)->download(offer("/p/slow", signature), {});
    ASSERT_TRUE(slow.has_value()) << slow.error().message;
}

TEST_F(UpdaterHttpsTest, APackageOverTheBoundIsRefused) {
    const auto signature = signer.sign(package, SignatureForm::prehashed, "version:0.2.0");
    // One byte below the real size, 299,999, so the refusal is tested right at the edge. The
    // signature is valid, which leaves the bound as the reason to refuse.
    max_package = package.size() - 1;
    auto updater = make({"/m/single"});
    ASSERT_TRUE(updater.has_value());
    // By its Content-Length, by what arrives without one, and by a length far beyond any memory,
    // which is refused at once and never reserved.
    for (const char* path : {"/p/sized", "/p/unsized", "/p/huge"}) {
        SCOPED_TRACE(path);
        const auto started = std::chrono::steady_clock::now();
        const auto downloaded = (*updater)->download(offer(path, signature), {});
        ASSERT_FALSE(downloaded.has_value());
        EXPECT_NE(downloaded.error().message.find("larger than"), std::string::npos)
            << downloaded.error().message;
        // The huge path sends 1024 bytes every 50 ms, so counting the bytes that arrive would need
        // 293 pieces, or more than 14 s, to pass the bound. Finishing within 3 s shows that the
        // announced length was enough.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    }
}

TEST_F(UpdaterHttpsTest, FollowsHttpsRedirectsOnly) {
    const auto signature = signer.sign(package, SignatureForm::prehashed, "version:0.2.0");
    struct Case {
        const char* path;
        bool accepted;
    };
    // Five redirects are followed and the sixth is not. The last row hides the step to http behind
    // two good redirects, so the scheme must be checked at each hop and not just at the first.
    const Case cases[] = {
        {"/r/1/p/sized", true},      {"/r/5/p/sized", true},
        {"/r/6/p/sized", false}, // one redirect too many
        {"/to-http/p/sized", false}, {"/r/2/to-http/p/sized", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto updater = make({"/m/single"});
        ASSERT_TRUE(updater.has_value());
        const auto downloaded = (*updater)->download(offer(c.path, signature), {});
        EXPECT_EQ(downloaded.has_value(), c.accepted);
        // Only the scheme refusals are checked for their message, since /r/6 fails for a different
        // reason. The first letter is left out of the search so that "Protocol" and "protocol"
        // both match.
        if (!c.accepted && std::string_view(c.path).find("to-http") != std::string_view::npos) {
            // Refused for its scheme, before any connection to the plain address.
            EXPECT_NE(downloaded.error().message.find("rotocol"), std::string::npos)
                << downloaded.error().message;
        }
    }
    // The manifest's request follows them too.
    auto updater = make({"/r/3/m/single"});
    ASSERT_TRUE(updater.has_value());
    const auto found = (*updater)->check();
    // The order of the two conditions matters: the optional may be looked at only once the check
    // itself has succeeded.
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ((*found)->version, "0.2.0");
}

} // namespace
} // namespace dorvex::shell
