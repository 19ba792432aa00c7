// A proxy's password, as the system's settings hand it over, through a request that fails: it shows
// in no error text, and once the request is over no copy of it is left in the process's memory,
// neither in the client's buffers nor in libcurl's.

#include "https_test_server.hpp"
#include "platform/http_client.hpp"
#include "platform/proxy_resolver.hpp"
#include "tinyproxy.hpp"

#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace dorvex {
namespace {

// A password made for this run and kept only masked, so that the test itself never holds it whole
// where the scan below would find it.
class MaskedPassword {
public:
    static constexpr std::size_t length = 40;
    // The allocator writes its own links over the first bytes of a freed block: the rest is looked for.
    static constexpr std::size_t tail = 16;

    MaskedPassword() {
        static constexpr std::string_view letters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        for (std::size_t i = 0; i < length; ++i) {
            m_mask[i] = static_cast<unsigned char>(random() | 0x80u);
            m_masked[i] = static_cast<unsigned char>(letters[random() % letters.size()]) ^ m_mask[i];
        }
    }

    [[nodiscard]] char at(std::size_t i) const { return static_cast<char>(m_masked[i] ^ m_mask[i]); }

    // Whether the bytes hold the password, or what a freed block keeps of it, anywhere.
    [[nodiscard]] bool found_in(const unsigned char* data, std::size_t size) const {
        for (std::size_t start = 0; start + length - tail <= size; ++start) {
            std::size_t i = tail;
            while (i < length && data[start + i - tail] == static_cast<unsigned char>(at(i))) {
                ++i;
            }
            if (i == length) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] bool found_in(std::string_view text) const {
        return found_in(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    }

private:
    std::array<unsigned char, length> m_mask{};
    std::array<unsigned char, length> m_masked{};
};

// Every private writable mapping of the process (heap, stacks, libraries' data), read through
// /proc/self/mem so that freed memory is read like any other. Mappings of 128 MiB and more are a
// sanitizer's reserved shadow, not data of ours.
bool process_memory_holds(const MaskedPassword& password) {
    std::ifstream maps("/proc/self/maps");
    std::ifstream memory("/proc/self/mem", std::ios::binary);
    std::vector<unsigned char> chunk(1u << 20);
    std::string line;
    bool found = false;
    while (!found && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range;
        std::string permissions;
        fields >> range >> permissions;
        if (permissions.size() < 2 || permissions[0] != 'r' || permissions[1] != 'w' ||
            line.find("[vvar]") != std::string::npos) {
            continue;
        }
        const auto dash = range.find('-');
        const std::uint64_t begin = std::stoull(range.substr(0, dash), nullptr, 16);
        const std::uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        if (end - begin >= (128u << 20)) {
            continue;
        }
        // Chunks overlap by the password's length, so that one across a boundary is seen too.
        for (std::uint64_t at = begin; at < end; at += chunk.size() - MaskedPassword::length) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), end - at));
            memory.clear();
            memory.seekg(static_cast<std::streamoff>(at));
            memory.read(reinterpret_cast<char*>(chunk.data()), static_cast<std::streamsize>(size));
            if (memory.gcount() > 0 &&
                password.found_in(chunk.data(), static_cast<std::size_t>(memory.gcount()))) {
                found = true;
                break;
            }
            if (size < chunk.size()) {
                break;
            }
        }
    }
    // What was read stays in memory that is freed: a later scan would find it there.
    wipe_bytes(chunk.data(), chunk.size());
    return found;
}

// The system's answer for every address: one proxy, with credentials in its URI as GIO and the
// proxy variables give them. The URI is built and parsed at each lookup and wiped at once.
class OneProxy final : public platform::ProxyResolver {
public:
    OneProxy(const MaskedPassword& password, std::string host, int port)
        : m_password(password), m_host(std::move(host)), m_port(port) {}

    result<platform::ProxyRoutes> lookup(std::string_view) override {
        std::string uri;
        uri.reserve(128);
        uri += "http://dorvex:";
        for (std::size_t i = 0; i < MaskedPassword::length; ++i) {
            uri += m_password.at(i);
        }
        uri += "@" + m_host + ":" + std::to_string(m_port);
        auto route = platform::parse_proxy_uri(uri);
        wipe_string(uri);
        if (!route) {
            return fail(errc::parse, "the test's proxy address did not parse");
        }
        std::vector<platform::ProxyRoute> routes;
        routes.push_back(std::move(*route));
        return std::make_shared<const std::vector<platform::ProxyRoute>>(std::move(routes));
    }

private:
    const MaskedPassword& m_password;
    std::string m_host;
    int m_port;
};

TEST(ProxyCredentials, ThePasswordShowsInNoErrorAndNoCopyOutlivesTheRequest) {
    testing::HttpsTestServer server;
    server.routes().Get("/health",
                        [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
    server.start();
    // Wants credentials, but not these: libcurl sends them in answer to the challenge and is refused.
    testing::Tinyproxy proxy("someone-else other-password");
    ASSERT_TRUE(proxy.running());
    const MaskedPassword password;
    {
        // The scan finds a copy that is there, and not once it is wiped.
        std::string copy(MaskedPassword::length, '\0');
        for (std::size_t i = 0; i < MaskedPassword::length; ++i) {
            copy[i] = password.at(i);
        }
        EXPECT_TRUE(process_memory_holds(password));
        wipe_string(copy);
        ASSERT_FALSE(process_memory_holds(password));
    }

    struct Case {
        const char* name;
        std::string host;
        int port;
        errc expected;
    };
    const Case cases[] = {
        {"refused by the proxy", "127.0.0.1", proxy.port(), errc::proxy_auth},
        {"nobody listening at the proxy's port", "127.0.0.1", testing::free_port(), errc::network},
        {"a proxy name that does not resolve", "proxy.invalid", 3128, errc::network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneProxy resolver(password, c.host, c.port);
        const platform::HttpRequest request{.url = server.origin() + "/health",
                                            .total_timeout = std::chrono::seconds(10),
                                            .proxies = &resolver};
        const auto answer =
            platform::http_request(request, {.extra_pem = server.certificate_pem(), .host = "127.0.0.1"});
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code, c.expected) << answer.error().message;
        EXPECT_FALSE(password.found_in(answer.error().message)) << "the error text carries the password";
    }
    EXPECT_FALSE(process_memory_holds(password)) << "a copy of the proxy's password was left in memory";
}

} // namespace
} // namespace dorvex
