// The time of one sign-in against a loopback HTTPS server, broken into the shell's own work (loading
// the device key, signing the nonce and building the login body) and the two requests; and what the
// system's proxy decision adds to a request on a machine without a proxy.

#include "platform/proxy_resolver.hpp"
#include "shell/signin/device_key.hpp"
#include "shell/signin/sign_in.hpp"
#include "signin_world.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace dorvex;
using namespace dorvex::shell;

struct World {
    testing::TestServices services;
    testing::AuthServer server;
    SignInOptions options{.server = {server.origin(), {server.certificate_pem(), "127.0.0.1"}},
                          .login_tag = testing::test_login_tag};

    World() {
        // The first load makes the key; the benchmarks measure the usual case of a stored one.
        (void)load_device_key(services.view());
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so starting the
// server and making the key are in no figure.
World& world() {
    static World instance;
    return instance;
}

void key_load(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        auto key = load_device_key(w.services.view());
        benchmark::DoNotOptimize(key);
    }
}

void sign_and_build_body(benchmark::State& state) {
    auto& w = world();
    const auto key = load_device_key(w.services.view());
    const std::string nonce = "nonce-0123456789abcdef0123456789abcdef";
    // The key is loaded once and the nonce is fixed, so the loop times the signature and the body,
    // with the device name looked up again in each pass.
    for (auto _ : state) {
        const auto signature = sign_nonce(*key, w.options.login_tag, nonce);
        auto body = login_body("anna.planner", "correct horse battery staple", nonce, key->public_key(),
                               signature, platform::device_name());
        benchmark::DoNotOptimize(body);
    }
}

void challenge_request(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        // A new client for each pass, so its set-up counts in the figure; login_request keeps one
        // client for all passes.
        auto client = make_client(w.options.server, sign_in_timeout);
        auto nonce = request_nonce(*client);
        if (!nonce) {
            state.SkipWithError("challenge failed");
            return;
        }
    }
}

void login_request(benchmark::State& state) {
    auto& w = world();
    const auto key = load_device_key(w.services.view());
    auto client = make_client(w.options.server, sign_in_timeout);
    const std::string nonce = "nonce-0123456789abcdef0123456789abcdef";
    const auto signature = sign_nonce(*key, w.options.login_tag, nonce);
    const std::string body = login_body("anna.planner", "pw", nonce, key->public_key(), signature, "bench");
    // Each pass sends the same body, so the server has to accept a nonce this function never asked
    // for, and accept it repeatedly; a refusal ends the run as an error.
    for (auto _ : state) {
        auto ticket = request_ticket(*client, body);
        if (!ticket) {
            state.SkipWithError("login failed");
            return;
        }
    }
}

void full_sign_in(benchmark::State& state) {
    auto& w = world();
    for (auto _ : state) {
        auto ticket = sign_in(w.services.view(), w.options, "anna.planner", "correct horse battery staple");
        if (!ticket) {
            state.SkipWithError("sign-in failed");
            return;
        }
    }
}

// The first lookup of the process: GIO loads its proxy modules and builds its resolver. It happens in
// the first request's task (the status probe at the page's load), never on the window thread.
void first_system_lookup(benchmark::State& state) {
    auto resolver = platform::make_system_proxy_resolver();
    for (auto _ : state) {
        auto routes = resolver->lookup("https://127.0.0.1:8443/health");
        benchmark::DoNotOptimize(routes);
    }
}

// The status probe as the shell makes it: 0 with libcurl reading the environment (as before the
// system's decision was asked), 1 with the program's cached decision, 2 asking the system each time.
void status_probe(benchmark::State& state) {
    auto& w = world();
    static auto uncached = platform::make_system_proxy_resolver();
    static auto cached =
        platform::make_cached_proxy_resolver(platform::make_system_proxy_resolver(), *w.services.clock);
    ServerAccess access = w.options.server;
    access.proxies = state.range(0) == 0 ? nullptr : state.range(0) == 1 ? cached.get() : uncached.get();
    for (auto _ : state) {
        if (probe_server(access) != ServerReach::up) {
            state.SkipWithError("probe failed");
            return;
        }
    }
}

BENCHMARK(first_system_lookup)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(status_probe)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(key_load)->Unit(benchmark::kMicrosecond);
BENCHMARK(sign_and_build_body)->Unit(benchmark::kMicrosecond);
BENCHMARK(challenge_request)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(login_request)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(full_sign_in)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
