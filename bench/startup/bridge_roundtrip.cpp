// The bridge's round trip as a page sees it: the embedded sign-in page, in the real engine and the
// shell's own windows, awaits `dorvexShell.invoke("shell_info")` over and over and times each call
// with performance.now(). Prints one JSON line with the percentiles in milliseconds.
//
//   bridge_roundtrip [calls]      default 2000, after 200 calls that warm up both sides

#include "assets/embedded_assets.hpp"
#include "gtk_test_support.hpp"
#include "roundtrip_script.hpp"
#include "shell/app/startup.hpp"
#include "shell/core/context.hpp"
#include "temp_services.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace dorvex;
using namespace dorvex::runtime::gtk::testing;
using dorvex::bench::roundtrip_script;

} // namespace

int main(int argc, char** argv) {
    const int calls = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (calls <= 0) {
        std::fprintf(stderr, "usage: bridge_roundtrip [calls]\n");
        return 2;
    }
    // The context outlives the app: the app's handlers point into it.
    const dorvex::testing::NoDataServices services;
    shell::ShellContext context{.services = services.view()};
    auto app = make_app();
    if (!app) {
        std::fprintf(stderr, "bridge_roundtrip: no display\n");
        return 1;
    }
    context.config = shell::build_config();
    app->set_assets(assets::embedded_asset_source());
    if (!shell::assemble(context, *app) || !shell::setup(context, *app)) {
        std::fprintf(stderr, "bridge_roundtrip: the shell did not start\n");
        return 1;
    }
    if (!wait_for_page(*app, "main", "dorvex://localhost/public.html")) {
        std::fprintf(stderr, "bridge_roundtrip: the sign-in page did not load\n");
        return 1;
    }
    // The page's own start-up calls settle first.
    pump_for(std::chrono::milliseconds(1000));
    const auto figures = evaluate(*app, "main", roundtrip_script(calls), std::chrono::minutes(5));
    if (!figures) {
        std::fprintf(stderr, "bridge_roundtrip: %s\n", figures.error().message.c_str());
        return 1;
    }
    std::printf("%s\n", figures->dump().c_str());
    return 0;
}
