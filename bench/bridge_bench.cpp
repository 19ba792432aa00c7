// The shell's own share of a bridge call, without the engine: the access check, the decoding, the
// command and the answer, for calls the pages make often. The engine's share (messages between the
// processes, the page's promises) is in bench/webview-bench.

#include "runtime/bridge.hpp"

#include "runtime/testing/test_app.hpp"
#include "shell/app/startup.hpp"
#include "shell/core/context.hpp"
#include "shell/core/product.hpp"
#include "temp_services.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace dorvex;

constexpr const char* server = "https://server.example";

struct World {
    dorvex::testing::NoDataServices services;
    shell::ShellContext context{.services = services.view()};
    std::unique_ptr<runtime::testing::TestApp> app = runtime::testing::make_test_app();

    World() {
        context.config.server_origin_setting = server;
        (void)shell::assemble(context, *app);
        (void)shell::setup(context, *app);
        app->pump();
    }
};

World& world() {
    static World instance;
    return instance;
}

void call(benchmark::State& state, const std::string& origin, const std::string& body) {
    auto& app = *world().app;
    const runtime::PageMessage message{"main", origin, true, body};
    bool ok = false;
    for (auto _ : state) {
        runtime::handle_page_message(app, message,
                                     runtime::Responder([&ok](runtime::Answer answer) { ok = answer.ok; }));
        benchmark::DoNotOptimize(ok);
    }
    if (!ok) {
        state.SkipWithError("the call was refused");
    }
}

void SignInPageAsksForInfo(benchmark::State& state) {
    call(state, "dorvex://localhost", R"({"kind":"invoke","cmd":"shell_info","args":{}})");
}
BENCHMARK(SignInPageAsksForInfo);

void ServerPageReportsUnsavedWork(benchmark::State& state) {
    call(
        state, server,
        R"({"kind":"invoke","cmd":"shell_set_unsaved","args":{"question":"Close?","items":["Project A","Project B"]}})");
}
BENCHMARK(ServerPageReportsUnsavedWork);

void ServerPageAsksWhetherMaximized(benchmark::State& state) {
    call(state, server, R"({"kind":"window","op":"isMaximized"})");
}
BENCHMARK(ServerPageAsksWhetherMaximized);

// A hostile page's message of 10 MB: one object of about 800,000 members. The bridge must refuse
// it in well under a frame's time (16 ms) per MB, whether the page may not make the call at all or
// makes an allowed call with nonsense arguments.
const std::string& hostile_message(const std::string& command) {
    static std::map<std::string, std::string> made;
    auto& text = made[command];
    if (text.empty()) {
        text = R"({"kind":"invoke","cmd":")" + command + R"(","args":{)";
        for (int i = 0; text.size() < 10u * 1000u * 1000u; ++i) {
            text += (i == 0 ? "\"k" : ",\"k") + std::to_string(i) + "\":0";
        }
        text += "}}";
    }
    return text;
}

void refuse(benchmark::State& state, const std::string& origin, const std::string& body) {
    auto& app = *world().app;
    const runtime::PageMessage message{"main", origin, true, body};
    bool ok = true;
    for (auto _ : state) {
        runtime::handle_page_message(app, message,
                                     runtime::Responder([&ok](runtime::Answer answer) { ok = answer.ok; }));
        benchmark::DoNotOptimize(ok);
    }
    if (ok) {
        state.SkipWithError("the hostile call was admitted");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["ms_per_MB"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * body.size() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A server page calls a sign-in command it may not call: refused on the command's name.
void HostileTenMegabytesRefusedByAccess(benchmark::State& state) {
    refuse(state, server, hostile_message("shell_info"));
}
BENCHMARK(HostileTenMegabytesRefusedByAccess)->Unit(benchmark::kMillisecond);

// A server page calls an allowed command: the arguments are decoded, then refused by their types.
void HostileTenMegabytesRefusedByArguments(benchmark::State& state) {
    refuse(state, server, hostile_message("shell_set_unsaved"));
}
BENCHMARK(HostileTenMegabytesRefusedByArguments)->Unit(benchmark::kMillisecond);

// The floor: one pass that only looks at each byte of the same text.
void FloorOnePassOverTenMegabytes(benchmark::State& state) {
    const auto& text = hostile_message("shell_info");
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '"'));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["ms_per_MB"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * text.size() / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(FloorOnePassOverTenMegabytes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
