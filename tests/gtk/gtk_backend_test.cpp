// The backend against the real engine: the local origin, the bridge and who may call it, events,
// navigation and load failures, renderer crashes, new windows and closing.

#include "gtk_backend.hpp"

#include "gtk_test_support.hpp"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <set>
#include <thread>

namespace dorvex::runtime::gtk::testing {
namespace {

// A page of another origin inside the calling page, which tries the bridge from its own document
// the only way a frame can (it has no bridge object) and reports the answer to its parent.
constexpr const char* frame_probe = R"(<!doctype html><script>
document.addEventListener("dorvex:answer", (e) => parent.postMessage(String(e.detail), "*"));
document.dispatchEvent(new CustomEvent("dorvex:call", { detail: JSON.stringify({ id: 1,
  body: JSON.stringify({ kind: "invoke", cmd: "server_cmd", args: {} }) }) }));
</script>)";

// Called from a test page: waits for the framed probe's report.
constexpr const char* frame_report = R"(
  const report = new Promise((resolve) => window.addEventListener("message", (e) => resolve(JSON.parse(e.data))));
  const frame = document.createElement("iframe");
  frame.src = FRAME;
  document.body.appendChild(frame);
  return await report;)";

// What the command handler saw of one admitted call; the tests compare label and origin to learn
// whom the backend took for the caller.
struct Call {
    std::string command;
    std::string label;
    std::string origin;
};

// Runs a real GtkApp with two HTTPS servers: "server", whose origin is granted commands, and
// "third", which is granted none. The callbacks record asset requests, calls and navigations in
// the members below, so a test can also prove that something did not happen.
class GtkBackend : public ::testing::Test {
protected:
    void SetUp() override {
        app = make_app();
        ASSERT_NE(app, nullptr);
        server.page("/page", "<!doctype html><title>server</title><p>server page</p>");
        server.page("/probe", frame_probe);
        // These two answer with error statuses, for the test of load failures.
        server.page("/broken", "bad gateway", 502);
        server.page("/missing", "not here", 404);
        server.start();
        third.page("/page", "<!doctype html><title>third</title>");
        third.start();

        // Each requested path is recorded before it is looked up, so a request for an unknown path
        // leaves a trace as well.
        app->set_assets([this](std::string_view path) -> std::optional<Asset> {
            asset_requests.emplace_back(path);
            if (path == "/index.html") {
                return Asset{"<!doctype html><title>local</title><body><p>local page</p></body>",
                             "text/html"};
            }
            if (path == "/style.css") {
                return Asset{"p { color: red }", "text/css"};
            }
            if (path == "/frame.html") {
                return Asset{"<!doctype html><p>framed local page</p>", "text/html"};
            }
            return std::nullopt;
        });
        // The local capability covers only pages of the local origin in "main". It lets them close
        // their window, but does not include the server's command.
        ASSERT_TRUE(app->add_capability({"local",
                                         {"main"},
                                         PageScope::local,
                                         {},
                                         {"core:default", "core:window:allow-close", "allow-local-cmd"}}));
        // The remote capability is tied to the server's address pattern, so the same window loses
        // it when it moves to another origin. The servers must be started before this point,
        // because origin() goes into the pattern.
        ASSERT_TRUE(app->add_capability({"server",
                                         {"main", "elements"},
                                         PageScope::remote,
                                         {server.origin() + "/*"},
                                         {"allow-server-cmd", "core:event:allow-listen"}}));
        // The handler runs only for calls that passed the permission check. The size of calls is
        // therefore the number of admitted calls, and a refused one adds nothing.
        app->set_command_handler([this](App&, Invocation& call, Responder& responder) {
            calls.push_back({call.command, call.label, call.origin});
            responder.resolve(dorvex::json{{"command", call.command}, {"label", call.label}});
            return true;
        });
    }

    // Opens a window with the recording callbacks in place. Navigation and page-load callbacks set
    // by the caller are replaced, while others, such as on_created and on_new_window, are kept.
    result<> open(const std::string& label, const std::string& address, WindowOptions options = {}) {
        options.label = label;
        options.url = address;
        // The label is captured by value because the callback lives on after this method returns.
        // The blocked set is read at each navigation, not when the window opens.
        options.on_navigation = [this, label](const std::string& to) {
            navigations[label].push_back(to);
            return blocked.contains(to) ? Decision::block : Decision::allow;
        };
        options.on_page_load = [this, label](LoadPhase phase, const std::string& to) {
            if (phase == LoadPhase::finished) {
                finished[label].push_back(to);
            }
        };
        return app->create_window(std::move(options));
    }

    // Invokes a command through the page's bridge object; the answer or the rejection, tagged.
    result<dorvex::json> invoke(const std::string& label, const std::string& command) {
        // The script catches the rejection itself, so a refused call is still a successful result,
        // with the key "refused". An error in the result means that the script could not be
        // evaluated. The command goes between single quotes and must not contain any.
        return evaluate(*app, label,
                        "try { return { ok: await window.dorvexShell.invoke('" + command +
                            "', {}) }; } catch (e) { return { refused: String(e) }; }");
    }

    TestServer server;
    TestServer third;
    std::unique_ptr<GtkApp> app;
    std::vector<std::string> asset_requests;
    std::vector<Call> calls;
    std::set<std::string> blocked;
    std::map<std::string, std::vector<std::string>> navigations;
    std::map<std::string, std::vector<std::string>> finished;
};

TEST_F(GtkBackend, LocalOriginServesTheAssetTableAndAnswersUnknownPathsWithNotFound) {
    ASSERT_TRUE(open("main", "dorvex://localhost/index.html"));
    ASSERT_TRUE(wait_for_page(*app, "main", "dorvex://localhost/index.html"));
    // Both paths are relative to the page, so they reach the asset handler: one is in the table,
    // and the other gets nullopt, which the page sees as status 404.
    const auto answers = evaluate(*app, "main", R"(
        const style = await fetch("/style.css");
        const missing = await fetch("/nothing.js");
        return { origin: location.origin, secure: isSecureContext, type: style.headers.get("content-type"),
                 css: await style.text(), missing: missing.status };)");
    ASSERT_TRUE(answers) << answers.error().message;
    // The custom scheme has to count as a secure context with a proper origin, not an opaque one.
    EXPECT_EQ(*answers, (dorvex::json{{"origin", "dorvex://localhost"},
                                      {"secure", true},
                                      {"type", "text/css"},
                                      {"css", "p { color: red }"},
                                      {"missing", 404}}));
}

TEST_F(GtkBackend, HttpPagesCannotFetchOrFrameTheLocalOrigin) {
    ASSERT_TRUE(open("main", server.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin()));
    // Drops what was requested so far, so that the counts at the end cover only the attempts made
    // by this page.
    asset_requests.clear();
    const auto fetched = evaluate(*app, "main", R"(
        try { await fetch("dorvex://localhost/index.html"); return "fetched"; } catch { return "refused"; })");
    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(*fetched, "refused");
    // The script says "done" whether or not the frame loaded, since the page cannot see which. The
    // race with a one-second timer keeps it from waiting forever if no load event comes.
    const auto framed = evaluate(*app, "main", R"(
        const frame = document.createElement("iframe");
        const loaded = new Promise((resolve) => frame.onload = resolve);
        frame.src = "dorvex://localhost/frame.html";
        document.body.appendChild(frame);
        await Promise.race([loaded, new Promise((r) => setTimeout(r, 1000))]);
        return "done";)");
    ASSERT_TRUE(framed) << framed.error().message;
    // This is the actual proof: neither attempt got as far as the asset handler.
    EXPECT_EQ(std::count(asset_requests.begin(), asset_requests.end(), "/frame.html"), 0);
    EXPECT_EQ(std::count(asset_requests.begin(), asset_requests.end(), "/index.html"), 0);
}

// One window visits the local page, the server and a third origin in turn, and is asked for both
// commands on each. What it may call has to follow the page it shows at that moment.
TEST_F(GtkBackend, CallsAreAttributedToTheCallingWindowAndOrigin) {
    ASSERT_TRUE(open("main", "dorvex://localhost/index.html"));
    ASSERT_TRUE(wait_for_page(*app, "main", "dorvex://localhost/index.html"));

    // The page world cannot reach the native handler, only the bridge object.
    const auto handler = evaluate(*app, "main", "return typeof window.webkit?.messageHandlers?.dorvex;");
    ASSERT_TRUE(handler);
    EXPECT_EQ(*handler, "undefined");

    auto answer = invoke("main", "local-cmd");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, (dorvex::json{{"ok", {{"command", "local-cmd"}, {"label", "main"}}}}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].origin, "dorvex://localhost");

    // The window is the right one, but its page is local, so the server's command stays out of
    // reach.
    answer = invoke("main", "server-cmd");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("refused")) << answer->dump();

    ASSERT_TRUE(app->navigate("main", server.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin()));
    answer = invoke("main", "server-cmd");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("ok")) << answer->dump();
    // The origin recorded now is the server's, so it is taken anew for each call and not
    // remembered from when the window was opened.
    EXPECT_EQ(calls.back().origin, server.origin());
    answer = invoke("main", "local-cmd");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->contains("refused")) << answer->dump();

    ASSERT_TRUE(app->navigate("main", third.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", third.origin()));
    // The third origin matches neither capability, so both commands are refused.
    for (const auto* command : {"server-cmd", "local-cmd"}) {
        answer = invoke("main", command);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->contains("refused")) << command << ": " << answer->dump();
    }
    // Of the six calls made, only one on the local page and one on the server page got through to
    // the handler.
    EXPECT_EQ(calls.size(), 2u);
}

// A page's script may call the bridge as soon as it runs: the call is answered while the page is
// still loading (here an image that takes seconds), not held until the load ends.
TEST_F(GtkBackend, CallsFromAPageStillLoadingAreAnsweredAtOnce) {
    TestServer slow;
    slow.page("/early", R"(<!doctype html><script>
window.early = window.dorvexShell.invoke("server-cmd", {}).then((v) => ({ ok: v }), (e) => ({ refused: String(e) }));
</script><img src="/slow.png">)");
    slow.handle("/slow.png", [](httplib::Response& response) {
        std::this_thread::sleep_for(3s);
        response.status = 404;
    });
    slow.start();
    ASSERT_TRUE(app->add_capability(
        {"slow", {"main"}, PageScope::remote, {slow.origin() + "/*"}, {"allow-server-cmd"}}));

    ASSERT_TRUE(open("main", slow.origin() + "/early"));
    ASSERT_TRUE(pump_until([this] { return !calls.empty(); }));
    const auto& loads = finished["main"];
    EXPECT_TRUE(std::ranges::none_of(loads, [&](const std::string& to) {
        return to.starts_with(slow.origin());
    })) << "the call waited for the load's end";
    const auto answer = evaluate(*app, "main", "return await window.early;");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, (dorvex::json{{"ok", {{"command", "server-cmd"}, {"label", "main"}}}}));
}

TEST_F(GtkBackend, CallsFromFramesAreRefusedWhateverTheirOrigin) {
    // A server page framed by a server page: the frame is never the top frame, so it does not gain
    // the commands of its own origin. (The local page cannot frame web content at all.)
    for (const auto& top : {server.origin() + "/page"}) {
        if (app->exists("main")) {
            ASSERT_TRUE(app->navigate("main", top));
        } else {
            ASSERT_TRUE(open("main", top));
        }
        ASSERT_TRUE(wait_for_page(*app, "main", top));
        std::string script = frame_report;
        script.replace(script.find("FRAME"), 5, "'" + server.origin() + "/probe'");
        const auto report = evaluate(*app, "main", script);
        ASSERT_TRUE(report) << top << ": " << report.error().message;
        EXPECT_EQ((*report)["answer"]["ok"], false) << top << ": " << report->dump();
    }
    EXPECT_TRUE(calls.empty());
}

TEST_F(GtkBackend, NavigationRuleSeesEveryFrameAndRefusedLoadsDoNotHappen) {
    // One address is for the top frame and one for a frame inside the page, to show that the rule
    // applies to both.
    blocked = {server.origin() + "/missing", third.origin() + "/page"};
    ASSERT_TRUE(open("main", server.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));

    // Navigating still reports success, because it only starts the load; the rule blocks it
    // afterwards.
    ASSERT_TRUE(app->navigate("main", third.origin() + "/page"));
    const auto framed = evaluate(*app, "main", R"(
        const frame = document.createElement("iframe");
        frame.src = "/missing";
        document.body.appendChild(frame);
        await new Promise((r) => setTimeout(r, 500));
        return location.href;)");
    ASSERT_TRUE(framed) << framed.error().message;
    // The page is still the first one, although a navigation was asked for and half a second has
    // passed.
    EXPECT_EQ(*framed, server.origin() + "/page");
    // Without a single hit on either server, the loads were stopped before a request went out, not
    // cancelled after it.
    EXPECT_EQ(third.hits("/page"), 0);
    EXPECT_EQ(server.hits("/missing"), 0);
    const auto& seen = navigations["main"];
    // The frame's address was offered to the rule as well, so the missing hit is the rule's doing
    // and not a frame that never tried to load.
    EXPECT_NE(std::find(seen.begin(), seen.end(), server.origin() + "/missing"), seen.end());
}

TEST_F(GtkBackend, LoadFailuresArriveAsWebErrorsWithTheHttpStatus) {
    std::vector<LoadFailure> failures;
    WindowOptions options;
    // The handler is attached while the window is being created, so it is in place before the
    // failures that the cases provoke.
    options.on_created = [&](WebviewWindow& w) {
        w.set_load_failure_handler([&](const LoadFailure& failure) {
            // A load cut short by the next one is no failure of the page.
            if (failure.error != WebError::operation_canceled) {
                failures.push_back(failure);
            }
        });
    };
    ASSERT_TRUE(open("main", "about:blank", options));
    ASSERT_TRUE(wait_for_page(*app, "main", "about:blank"));

    // This server listens and answers like the others, but its certificate has no authority behind
    // it, so the failure can only come from the certificate check.
    TestServer self_signed(Certificate::self_signed);
    self_signed.page("/page", "<p>self-signed</p>");
    self_signed.start();
    // A port that nothing listens on: the closed server's.
    std::string closed;
    {
        // The server has to start to get a port, and it gives the port up at the end of this
        // block. The address is copied out before that.
        TestServer gone;
        gone.start();
        closed = gone.origin();
    }
    struct Case {
        std::string address;
        WebError error;
        int status;
    };
    // A load that reached the server carries its HTTP status, with the error kind unknown. When
    // the connection or the certificate failed there was no response, so the status is 0.
    const std::vector<Case> cases{
        {server.origin() + "/broken", WebError::unknown, 502},
        {server.origin() + "/missing", WebError::unknown, 404},
        {closed + "/page", WebError::cannot_connect, 0},
        {self_signed.origin() + "/page", WebError::certificate_is_invalid, 0},
    };
    for (const auto& c : cases) {
        // Cleared before each navigation, since the wait below ends at the first entry and would
        // otherwise stop at the previous case's failure.
        failures.clear();
        ASSERT_TRUE(app->navigate("main", c.address));
        ASSERT_TRUE(pump_until([&] { return !failures.empty(); })) << c.address;
        EXPECT_EQ(failures[0].error, c.error) << c.address;
        EXPECT_EQ(failures[0].http_status, c.status) << c.address;
    }
    // A page from the development authority loads without any failure.
    failures.clear();
    ASSERT_TRUE(app->navigate("main", server.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));
    EXPECT_TRUE(failures.empty());
}

// The same kind of server loads without a failure in the tests above. Here the app is set up for
// another host, "example.test", so the development authority does not count for this server's
// address.
TEST(GtkTrust, DevelopmentAuthorityIsTrustedOnlyForTheConfiguredHost) {
    auto app = make_app("example.test");
    ASSERT_NE(app, nullptr);
    TestServer server;
    server.page("/page", "<p>ok</p>");
    server.start();
    std::vector<LoadFailure> failures;
    WindowOptions options{.label = "main", .url = server.origin() + "/page"};
    options.on_created = [&](WebviewWindow& w) {
        w.set_load_failure_handler([&](const LoadFailure& failure) { failures.push_back(failure); });
    };
    ASSERT_TRUE(app->create_window(std::move(options)));
    // Waits for a failure rather than for the page, because the load must not succeed.
    ASSERT_TRUE(pump_until([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0].error, WebError::certificate_is_invalid);
}

TEST_F(GtkBackend, EventsStayWithTheirPageAndWaitForItsListener) {
    ASSERT_TRUE(open("main", server.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));
    // Sent while the next page is still on its way: it was for the page that is leaving, so the
    // next page never gets it; what is sent once that page is there reaches its listener.
    ASSERT_TRUE(app->navigate("main", server.origin() + "/page?next"));
    // Sending succeeds even though nobody will receive it, so a true result does not mean that a
    // listener was reached.
    ASSERT_TRUE(app->emit("main", "shell:test", dorvex::json{{"n", 1}}));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page?next"));
    // Sent before the page has a listener. The event has to be kept until the script below calls
    // listen, or the promise would never resolve.
    ASSERT_TRUE(app->emit("main", "shell:test", dorvex::json{{"n", 2}}));
    const auto got = evaluate(*app, "main", R"(
        return await new Promise((resolve) => window.dorvexShell.listen("shell:test", resolve));)");
    ASSERT_TRUE(got) << got.error().message;
    // The promise resolves with the first event delivered, so the 2 shows that event 1 was dropped
    // and not merely queued ahead of it.
    EXPECT_EQ(*got, (dorvex::json{{"n", 2}}));

    // A page that may not listen gets nothing.
    ASSERT_TRUE(app->navigate("main", third.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", third.origin()));
    // The third origin has no permission to listen, and here the sender is told so by a failed
    // result.
    EXPECT_FALSE(app->emit("main", "shell:test", nullptr));
}

TEST_F(GtkBackend, RendererCrashIsReportedAndReloadBringsTheBridgeBack) {
    std::vector<RendererExit> exits;
    WindowOptions options;
    options.on_created = [&](WebviewWindow& w) {
        w.set_renderer_exit_handler([&](RendererExit kind) { exits.push_back(kind); });
    };
    // Starting on the local page: the server page then lives in a process of its own.
    ASSERT_TRUE(open("main", "dorvex://localhost/index.html", options));
    ASSERT_TRUE(wait_for_page(*app, "main", "dorvex://localhost/index.html"));
    ASSERT_TRUE(app->navigate("main", server.origin() + "/page"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page")) << app->url_of("main").value_or("?");
    // Leaves time for the local page's process to end after the switch, since exactly one web
    // process must remain for the next step to hit the right one.
    pump_for(300ms);
    const auto processes = web_processes();
    ASSERT_EQ(processes.size(), 1u);
    ::kill(processes[0], SIGABRT);
    // The exit is reported through the window's event loop, so the loop has to be run until it
    // arrives.
    ASSERT_TRUE(pump_until([&] { return !exits.empty(); }));
    EXPECT_EQ(exits[0], RendererExit::crashed);

    // The window itself survives the crash. The reload starts a new renderer and returns to the
    // server page, without an address being passed.
    ASSERT_TRUE(app->reload("main"));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));
    const auto answer = invoke("main", "server-cmd");
    ASSERT_TRUE(answer) << answer.error().message;
    // A working call proves more than a loaded page: the bridge object is back in the new process
    // and the window still has its permissions.
    EXPECT_TRUE(answer->contains("ok")) << answer->dump();
}

TEST_F(GtkBackend, NewWindowRequestsBuildTheWindowTheHandlerReturns) {
    std::vector<std::string> requested;
    WindowOptions options;
    // The handler decides for each request: nullopt refuses it, and returned options describe the
    // window to build.
    options.on_new_window = [&](const NewWindowRequest& request) -> std::optional<WindowOptions> {
        requested.push_back(request.url);
        if (!request.url.starts_with(server.origin())) {
            return std::nullopt;
        }
        // Neither address nor size is set here, so both have to come from the request itself.
        WindowOptions built;
        built.label = "elements";
        built.title = "elements";
        return built;
    };
    ASSERT_TRUE(open("main", server.origin() + "/page", options));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/page"));

    auto opened = evaluate(*app, "main", "return window.open('" + third.origin() + "/page') !== null;");
    ASSERT_TRUE(opened) << opened.error().message;
    // The page learns of the refusal because window.open gives it null.
    EXPECT_EQ(*opened, false);
    EXPECT_FALSE(app->exists("elements"));

    opened = evaluate(*app, "main",
                      "return window.open('" + server.origin() +
                          "/page?lib', '', 'width=900,height=600') !== null;");
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(*opened, true);
    ASSERT_TRUE(wait_for_page(*app, "elements", server.origin() + "/page?lib"));
    auto* elements = window(*app, "elements");
    // The size is read only once the window is mapped, as GTK may not have given it its final size
    // before then.
    ASSERT_TRUE(
        pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(elements->native_window())) != FALSE; }));
    int width = 0;
    int height = 0;
    gtk_window_get_size(elements->native_window(), &width, &height);
    // 900 by 600 is what the page asked for in its window.open call.
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(requested, (std::vector<std::string>{third.origin() + "/page", server.origin() + "/page?lib"}));
    // The element window's page calls as "elements".
    const auto answer = invoke("elements", "server-cmd");
    ASSERT_TRUE(answer) << answer.error().message;
    // The new window has a label and permissions of its own and does not call under the name of
    // the window that opened it.
    EXPECT_EQ((*answer)["ok"]["label"], "elements");
}

// Three ways of closing, by the page, the window manager and the program, have to reach the same
// handler, which can hold the window open.
TEST_F(GtkBackend, CloseRequestsGoThroughTheWindowEventHandler) {
    std::vector<std::pair<WindowEvent::Kind, std::string>> events;
    bool hold = true;
    app->set_window_event_handler([&](App&, const WindowEvent& event) {
        events.emplace_back(event.kind, event.label);
        // The condition is read as (close requested and hold), so only a close request can be
        // blocked; the destroyed event is always answered with allow.
        return event.kind == WindowEvent::Kind::close_requested && hold ? Decision::block : Decision::allow;
    });
    ASSERT_TRUE(open("main", "dorvex://localhost/index.html"));
    ASSERT_TRUE(wait_for_page(*app, "main", "dorvex://localhost/index.html"));

    // The page's own close button, through the bridge.
    auto closed = evaluate(*app, "main", "await window.dorvexShell.close(); return true;");
    ASSERT_TRUE(closed) << closed.error().message;
    EXPECT_TRUE(app->exists("main"));
    // The window manager's close.
    auto* main = window(*app, "main");
    GdkEvent* request = gdk_event_new(GDK_DELETE);
    // Freeing the event also releases its window, so it needs a reference of its own; without
    // g_object_ref the live window would lose one.
    request->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(main->native_window()))));
    gtk_main_do_event(request);
    gdk_event_free(request);
    EXPECT_TRUE(app->exists("main"));

    hold = false;
    // With hold off, the same request goes through, and the window is gone by the time the call
    // returns.
    ASSERT_TRUE(app->request_close("main"));
    EXPECT_FALSE(app->exists("main"));
    using Kind = WindowEvent::Kind;
    // Three requests, one for each way of closing, but a single destroyed event: the two held
    // requests must not produce one.
    EXPECT_EQ(events, (std::vector<std::pair<Kind, std::string>>{{Kind::close_requested, "main"},
                                                                 {Kind::close_requested, "main"},
                                                                 {Kind::close_requested, "main"},
                                                                 {Kind::destroyed, "main"}}));
}

TEST(GtkRun, TheLoopEndsWithTheExitCodeAndWorkersPostBack) {
    auto app = make_app();
    ASSERT_NE(app, nullptr);
    app->set_assets([](std::string_view) -> std::optional<Asset> { return Asset{"<p>x</p>", "text/html"}; });
    // The callback runs as the program starts and creates the first window. An error returned from
    // it is passed on as the result.
    const auto status = app->run([](App& a) -> result<> {
        if (auto created = a.create_window({.label = "main", .url = "dorvex://localhost/x.html"}); !created) {
            return created;
        }
        // A task that needs the window thread, then ends the program.
        a.executor().spawn([&a] {
            if (a.url_of("main")) {
                a.exit(7);
            }
        });
        return {};
    });
    ASSERT_TRUE(status) << status.error().message;
    // The code given to exit comes back as the value of run, so the task did find the window and
    // ended the loop itself.
    EXPECT_EQ(*status, 7);
}

} // namespace
} // namespace dorvex::runtime::gtk::testing
