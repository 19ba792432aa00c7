// The shell's own share of a bridge call, without the engine: the access check, the decoding, the
// command and the answer, for calls the pages make often. The engine's share (messages between the
// processes, the page's promises) is in bench/webview-bench.

#include "runtime/bridge.hpp"
#include "runtime/testing/test_app.hpp"
#include "shell/app/context.hpp"
#include "shell/app/product.hpp"
#include "shell/app/startup.hpp"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using namespace dorvex;

constexpr const char* server = "https://server.example";

struct World {
    shell::ShellContext context;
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

} // namespace

BENCHMARK_MAIN();
