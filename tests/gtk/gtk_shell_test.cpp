// The shell's own rules running in real windows: the sign-in page from the embedded files, the
// access rules, the navigation rules, the element library window, page recovery, the close guard
// and saving files, with a loopback HTTPS server as the server.

#include "assets/embedded_assets.hpp"
#include "gtk_test_support.hpp"
#include "key_presses.hpp"
#include "shell/app/startup.hpp"
#include "shell/core/context.hpp"
#include "temp_services.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <httplib.h>
#include <set>
#include <thread>

namespace dorvex::runtime::gtk::testing {
namespace {
namespace fs = std::filesystem;

// The tests compare this address exactly with what the window reports, so a query or another host
// counts as a different page. Its content comes from the embedded asset source that SetUp
// installs, not from either test server.
constexpr const char* sign_in = "dorvex://localhost/public.html";

// GoogleTest builds a new fixture for each test, so both servers start with no recorded hits and
// the app with no earlier crash or unsaved list. That is why tests can expect exact counts such as
// one hit on a path.
class GtkShell : public ::testing::Test {
protected:
    // The steps depend on each other: the servers run before their origin is used, and the asset
    // source is in place before setup brings up the sign-in page. A fatal failure here keeps the
    // test body from running, so the tests can use app without checking it again.
    void SetUp() override {
        app = make_app();
        ASSERT_NE(app, nullptr);
        server.page("/app", "<!doctype html><title>server</title><p>server interface</p>");
        server.page("/elements", "<!doctype html><title>library</title><p>element library</p>");
        server.page("/broken", "bad gateway", 502);
        server.start();
        other.page("/page", "<p>another site</p>");
        other.start();

        // The test server's origin has to be in the config before assemble and setup run, because
        // the tests expect pages from that origin, and not those from the second server, to be
        // treated as the server's.
        context.config = shell::build_config();
        context.config.server_origin_setting = server.origin() + "/";
        app->set_assets(assets::embedded_asset_source());
        ASSERT_TRUE(shell::assemble(context, *app));
        ASSERT_TRUE(shell::setup(context, *app));
        ASSERT_TRUE(wait_for_page(*app, "main", sign_in));
    }

    // There are three outcomes: an error when the script itself could not be evaluated, an object
    // with "ok" when the command resolved, and one with "refused" when it rejected. The args text
    // is pasted in as JavaScript source, so keys need no quotes, while command stands between
    // single quotes and must not contain one.
    result<dorvex::json> invoke(const std::string& label, const std::string& command,
                                const std::string& args = "{}") {
        return evaluate(*app, label,
                        "try { return { ok: await window.dorvexShell.invoke('" + command + "', " + args +
                            ") }; } catch (e) { return { refused: e }; }");
    }
    // Any rejection counts as not allowed, and so does a script that failed to run. A test that
    // expects false should therefore also call a command the same page may use, which shows that
    // the bridge was working.
    bool allowed(const std::string& label, const std::string& command) {
        const auto answer = invoke(label, command);
        return answer && answer->contains("ok");
    }
    // Navigates through the app, whereas try_location starts from the page and meets the page's
    // rules. The ASSERT macros return only from this helper, so after a failure the calling test
    // goes on with its next line.
    void go_to_server() {
        ASSERT_TRUE(app->navigate("main", server.origin() + "/app"));
        ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/app"))
            << app->url_of("main").value_or("?") << " hits " << server.hits("/app");
    }
    // Sets the page's location from the page itself and gives the engine time to (not) follow.
    std::string try_location(const std::string& address) {
        (void)evaluate(*app, "main", "location.href = '" + address + "'; return null;");
        // The wait is a fixed time because a refused navigation gives nothing to wait for: the
        // address just stays as it was, and that is what the callers compare.
        pump_for(1500ms);
        return app->url_of("main").value_or("");
    }
    // True means only that window.open gave the page a window object; the library page may still
    // be loading, or may yet fail. Callers that need its content wait for the "elements" page
    // afterwards. A null from window.open and a failed script both give false.
    bool open_library(const std::string& address, const std::string& features = "") {
        const auto opened =
            evaluate(*app, "main", "return window.open('" + address + "', '', '" + features + "') !== null;");
        return opened && *opened == true;
    }

    // Members are destroyed in reverse order, so app goes first, while the context it was
    // assembled with, the services and both servers still exist. The services must also stay above
    // the context, whose initializer calls services.view().
    TestServer server;
    TestServer other;
    dorvex::testing::NoDataServices services;
    shell::ShellContext context{.services = services.view()};
    std::unique_ptr<GtkApp> app;
};

TEST_F(GtkShell, StartsOnTheSignInPageInAnUndecoratedMaximizedWindowWithTheIconAndAnswersItsCalls) {
    auto* main = window(*app, "main");
    EXPECT_FALSE(gtk_window_get_decorated(main->native_window()));
    EXPECT_STREQ(gtk_window_get_title(main->native_window()), "Dorvex");
    EXPECT_TRUE(pump_until([&] { return main->is_maximized(); }, 5s));
    // The product's icon from the embedded files, not the system's generic one.
    auto* icon = gtk_window_get_icon(main->native_window());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 128);

    const auto info = invoke("main", "shell_info");
    ASSERT_TRUE(info) << info.error().message;
    ASSERT_TRUE(info->contains("ok")) << info->dump();
    EXPECT_EQ((*info)["ok"]["version"], context.config.version);
    pump_for(500ms); // let the page paint before the picture is taken
    const auto picture = save_snapshot(*app, "main", "sign-in-page");
    EXPECT_TRUE(fs::exists(picture)) << picture;
}

// The page's content policy admits its own files, so the picture, its style sheet and the fonts
// load from the shell's scheme, and refuses what is not one of them.
TEST_F(GtkShell, TheSignInPageLoadsWholeUnderItsContentPolicy) {
    const auto page = evaluate(*app, "main", R"(return {
        root: document.getElementById("root") !== null,
        policy: document.querySelector("meta[http-equiv='Content-Security-Policy']")?.content ?? ""
    };)");
    ASSERT_TRUE(page) << page.error().message;
    if ((*page)["root"] != true) {
        GTEST_SKIP() << "the placeholder page is embedded (build the page first: scripts/build-web)";
    }
    EXPECT_NE((*page)["policy"].get<std::string>().find("script-src 'self'"), std::string::npos);
    auto* main = window(*app, "main");
    ASSERT_TRUE(pump_until([&] { return main->is_maximized(); }, 5s));
    const std::string foreign = other.origin() + "/page";
    const auto loaded =
        evaluate(*app, "main",
                 R"JS(
        const drawn = () => document.querySelector(".fl-scene > svg") &&
            !document.querySelector(".fl-scene > canvas:not([data-drawn]), .fl-scene > svg:not([data-drawn])");
        for (let i = 0; i < 100 && !drawn(); i++) await new Promise((r) => setTimeout(r, 100));
        await document.fonts.ready;
        const inline = document.createElement("script");
        inline.textContent = "window.inlineRan = true";
        document.head.append(inline);
        const style = document.createElement("style");
        style.textContent = "body { display: none }";
        document.head.append(style);
        const foreign = await fetch(")JS" +
                     foreign + R"JS(", { mode: "no-cors" }).then(() => "fetched", () => "refused");
        return { drawn: !!drawn(), animations: document.getAnimations().length,
                 font: document.fonts.check("16px 'DM Sans Variable'"), inline: window.inlineRan === true,
                 hidden: getComputedStyle(document.body).display === "none", foreign };)JS",
                 20s);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ((*loaded)["drawn"], true) << loaded->dump();
    EXPECT_GT((*loaded)["animations"].get<int>(), 50) << loaded->dump();
    EXPECT_EQ((*loaded)["font"], true) << loaded->dump();
    EXPECT_EQ((*loaded)["inline"], false) << loaded->dump();
    EXPECT_EQ((*loaded)["hidden"], false) << loaded->dump();
    EXPECT_EQ((*loaded)["foreign"], "refused") << loaded->dump();
}

// The window labelled "main" is asked twice with opposite results: on the sign-in page shell_info
// is allowed and shell_unsaved_items refused, on the server page the other way round. The commands
// thus follow the page being shown, not the window's label.
TEST_F(GtkShell, EachPageGetsOnlyItsOwnCommands) {
    EXPECT_TRUE(allowed("main", "shell_info"));
    EXPECT_FALSE(allowed("main", "shell_unsaved_items"));
    EXPECT_FALSE(allowed("main", "shell_save_files"));

    go_to_server();
    EXPECT_TRUE(allowed("main", "shell_unsaved_items"));
    EXPECT_FALSE(allowed("main", "shell_info"));
    EXPECT_FALSE(allowed("main", "shell_login"));
    const auto maximized = evaluate(*app, "main", "return await window.dorvexShell.isMaximized();");
    EXPECT_TRUE(maximized && maximized->is_boolean());

    ASSERT_TRUE(open_library(server.origin() + "/elements"));
    ASSERT_TRUE(wait_for_page(*app, "elements", server.origin() + "/elements"));
    EXPECT_TRUE(allowed("elements", "shell_unsaved_items"));
    EXPECT_FALSE(allowed("elements", "shell_info"));
    // The library window gets no window operations.
    const auto op =
        evaluate(*app, "elements",
                 "try { await window.dorvexShell.isMaximized(); return 'ok'; } catch { return 'refused'; }");
    // The script's catch turns a refusal into an ordinary value, so this check fails only when the
    // script could not run, and the next one judges the refusal.
    ASSERT_TRUE(op);
    EXPECT_EQ(*op, "refused");
}

TEST_F(GtkShell, ServerPagesStayOnTheServerUntilTheShellTakesThemBack) {
    go_to_server();
    const auto here = server.origin() + "/app";
    EXPECT_EQ(try_location(sign_in), here);
    EXPECT_EQ(try_location(other.origin() + "/page"), here);
    EXPECT_EQ(try_location("file:///etc/hostname"), here);
    EXPECT_EQ(try_location("data:text/html,<title>data</title>"), here);
    // The other site may see the request (frames may show other sites, and the engine tells a
    // frame's navigation from the window's only by its answer), but its page is never shown.
    EXPECT_LE(other.hits("/page"), 1);

    // The sign-in address that the page could not reach through location.href is reached here
    // through a command. What matters is who performs the navigation, not only where it leads.
    const auto back = invoke("main", "shell_show_sign_in");
    ASSERT_TRUE(back && back->contains("ok")) << (back ? back->dump() : back.error().message);
    ASSERT_TRUE(wait_for_page(*app, "main", sign_in));

    go_to_server();
    // A server page may leave for about:blank. The look-alike test below relies on this to empty
    // the main window.
    EXPECT_EQ(try_location("about:blank"), "about:blank");
}

TEST_F(GtkShell, LibraryWindowOpensForTheServerOnlyAtTheRequestedSizeWithTheIconAndIsNotDuplicated) {
    go_to_server();
    EXPECT_FALSE(open_library(other.origin() + "/page"));
    EXPECT_FALSE(app->exists("elements"));

    ASSERT_TRUE(open_library(server.origin() + "/elements", "width=900,height=600"));
    ASSERT_TRUE(wait_for_page(*app, "elements", server.origin() + "/elements"));
    auto* library = window(*app, "elements");
    ASSERT_TRUE(
        pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(library->native_window())) != FALSE; }));
    int width = 0;
    int height = 0;
    gtk_window_get_size(library->native_window(), &width, &height);
    EXPECT_EQ(width, 900);
    EXPECT_EQ(height, 600);
    EXPECT_TRUE(gtk_window_get_decorated(library->native_window()));
    EXPECT_EQ(gtk_window_get_icon(library->native_window()),
              gtk_window_get_icon(window(*app, "main")->native_window()));
    EXPECT_NE(gtk_window_get_icon(library->native_window()), nullptr);

    gtk_window_iconify(library->native_window());
    EXPECT_FALSE(open_library(server.origin() + "/elements?second"));
    pump_for(500ms);
    EXPECT_EQ(window(*app, "elements"), library);
    EXPECT_EQ(library->url(), server.origin() + "/elements");
    EXPECT_EQ(server.hits("/elements"), 1);
}

TEST_F(GtkShell, CrashedRendererReloadsOnceAndASecondCrashGoesBackToSignIn) {
    go_to_server();
    // The check for exactly one web process makes sure the signal hits the renderer of the main
    // page. The window thread learns of the crash only while its loop runs, so each call is
    // followed by a wait that pumps it.
    auto crash = [] {
        const auto processes = web_processes();
        ASSERT_EQ(processes.size(), 1u);
        ::kill(processes[0], SIGABRT);
    };
    // A fresh document after the reload no longer carries the mark.
    ASSERT_TRUE(evaluate(*app, "main", "window.mark = true; return null;"));
    crash();
    // The address is the same before the crash and after the reload, so waiting for it alone could
    // succeed too early. The missing mark proves a new document. While the renderer is gone
    // evaluate may fail, which counts as "not yet".
    ASSERT_TRUE(pump_until([&] {
        const auto mark =
            evaluate(*app, "main", "return window.mark === undefined && !!window.dorvexShell;", 2s);
        return mark && *mark == true;
    }));
    ASSERT_TRUE(wait_for_page(*app, "main", server.origin() + "/app"));
    const auto answer = invoke("main", "shell_unsaved_items"); // the reloaded page's bridge works
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_TRUE(answer->contains("ok")) << answer->dump();

    crash();
    ASSERT_TRUE(wait_for_page(*app, "main", sign_in));
}

TEST_F(GtkShell, FailingLibraryPageClosesItsWindowAndTellsTheMainPage) {
    go_to_server();
    // The listener has to be in place before the library window is opened, or the failure event
    // could arrive with nobody listening.
    ASSERT_TRUE(evaluate(*app, "main", R"(
        window.failed = false;
        window.dorvexShell.listen("shell:elements-failed", () => { window.failed = true; });
        return null;)"));
    // Opening succeeds although the page answers 502, because the status is known only once the
    // response arrives. The wait below therefore needs both the hit and the closed window.
    ASSERT_TRUE(open_library(server.origin() + "/broken"));
    ASSERT_TRUE(pump_until([&] { return server.hits("/broken") == 1 && !app->exists("elements"); }));
    ASSERT_TRUE(pump_until([&] {
        const auto failed = evaluate(*app, "main", "return window.failed;");
        return failed && *failed == true;
    }));
}

TEST_F(GtkShell, LibraryPageAnsweringItsOwnCloseQuestionClosesItsWindowFromWithinTheCall) {
    go_to_server();
    ASSERT_TRUE(open_library(server.origin() + "/elements"));
    ASSERT_TRUE(wait_for_page(*app, "elements", server.origin() + "/elements"));
    // The page asks its own question and says yes at once: the window goes away inside the very
    // bridge call that answers.
    const auto armed = evaluate(*app, "elements", R"(
        const shell = window.dorvexShell;
        shell.listen("shell:unsaved-close", () => { shell.invoke("shell_close_answer", { close: true }); });
        await shell.invoke("shell_set_unsaved", { question: "Close?", items: ["Draft"], dialog: true });
        return null;)");
    ASSERT_TRUE(armed) << armed.error().message;

    // Closing takes a round trip: the request raises "shell:unsaved-close" in the library page,
    // its listener invokes shell_close_answer with close set to true, and handling that call
    // removes the window the call came from.
    ASSERT_TRUE(app->request_close("elements"));
    ASSERT_TRUE(pump_until([&] { return !app->exists("elements"); }));
    // Gives work left over from the interrupted bridge call time to run with its window gone. The
    // main page must still answer after that, and "Draft", which belonged to the library page,
    // must not appear in its list.
    pump_for(300ms);
    ASSERT_TRUE(app->exists("main"));
    const auto answer = invoke("main", "shell_unsaved_items");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(*answer, dorvex::json({{"ok", dorvex::json::array()}}));
}

using dorvex::testing::press_keys;

TEST_F(GtkShell, CloseWithUnsavedWorkAsksAndOnlyYesCloses) {
    go_to_server();
    const auto set = invoke("main", "shell_set_unsaved", R"({ question: "Close?", items: ["Project A"] })");
    ASSERT_TRUE(set && set->contains("ok")) << (set ? set->dump() : set.error().message);

    ASSERT_TRUE(app->request_close("main"));
    auto keys = press_keys("Dorvex", {"key Return"});
    // keys.get() blocks, and this thread has to keep the loop running for the question to appear,
    // so the future is polled first. With the answer no the window simply stays, which leaves the
    // end of the key presses as the event to wait for.
    ASSERT_TRUE(pump_until([&] { return keys.wait_for(0s) == std::future_status::ready; }, 20s));
    EXPECT_EQ(keys.get(), 0);
    pump_for(500ms);
    EXPECT_TRUE(app->exists("main"));

    ASSERT_TRUE(app->request_close("main"));
    keys = press_keys("Dorvex", {"key alt+y"});
    ASSERT_TRUE(pump_until([&] { return !app->exists("main"); }, 20s));
    EXPECT_EQ(keys.get(), 0);
}

// The title and question of the first message dialog that opens, answered Yes from the window
// thread (its buttons are GTK's own and speak the user's language, so no mnemonic is pressed).
struct SeenQuestion {
    std::string title;
    std::string message;
};
void answer_next_question_yes(SeenQuestion& seen) {
    g_timeout_add(
        50,
        [](gpointer data) -> gboolean {
            GList* windows = gtk_window_list_toplevels();
            bool answered = false;
            for (GList* at = windows; at != nullptr && !answered; at = at->next) {
                if (!GTK_IS_MESSAGE_DIALOG(at->data) ||
                    gtk_widget_get_visible(GTK_WIDGET(at->data)) == FALSE) {
                    continue;
                }
                auto& out = *static_cast<SeenQuestion*>(data);
                const char* title = gtk_window_get_title(GTK_WINDOW(at->data));
                gchar* text = nullptr;
                g_object_get(at->data, "text", &text, nullptr);
                out = {title != nullptr ? title : "", text != nullptr ? text : ""};
                g_free(text);
                gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_YES);
                answered = true;
            }
            g_list_free(windows);
            return answered ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        &seen);
}

TEST_F(GtkShell, SavingAFileGoesThroughTheRealDialogInTheProductsLanguage) {
    go_to_server();
    const fs::path folder = fs::temp_directory_path() / ("dorvex-shell-save-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto previous = fs::current_path();
    fs::current_path(folder); // the chooser opens here; the name is typed without a folder
    // "aGVsbG8=" is "hello", "YWdhaW4=" is "again". The dialog's title is the shell's Romanian one.
    auto keys = press_keys("Salvează ca", {"key ctrl+a", "type summary", "key Return"});
    auto saved =
        invoke("main", "shell_save_files", R"({ files: [{ name: "report.txt", data: "aGVsbG8=" }] })");
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(*saved, (dorvex::json{{"ok", {"summary.txt"}}}));
    std::ifstream in(folder / "summary.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(keys.get(), 0);
    pump_until(
        [] {
            return std::system("xdotool search --onlyvisible --name '^Salvează ca$' >/dev/null 2>&1") != 0;
        },
        10s);

    // The same name typed again without its extension meets that file: the shell asks, in Romanian.
    SeenQuestion seen;
    answer_next_question_yes(seen);
    keys = press_keys("Salvează ca", {"key ctrl+a", "type summary", "key Return"});
    saved = invoke("main", "shell_save_files", R"({ files: [{ name: "report.txt", data: "YWdhaW4=" }] })");
    g_source_remove_by_user_data(&seen); // when no question came
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(*saved, (dorvex::json{{"ok", {"summary.txt"}}}));
    EXPECT_EQ(seen.title, "Confirmă salvarea");
    EXPECT_EQ(seen.message, "Există deja un fișier numit „summary.txt”. Îl înlocuiești?");
    std::ifstream again(folder / "summary.txt");
    std::getline(again, text);
    EXPECT_EQ(text, "again");
    EXPECT_EQ(keys.get(), 0);
    fs::current_path(previous);
    fs::remove_all(folder);
}

// Any process on loopback can listen under a "*.localhost" name, which the engine resolves itself:
// a page served there is a stranger, however it is reached.
class LoopbackLookAlike {
public:
    // Binding happens here and not on the thread, so the port is known and address() is usable as
    // soon as the constructor returns. The handler is registered before the thread starts to
    // listen.
    LoopbackLookAlike() {
        m_server.Get("/public.html", [this](const httplib::Request&, httplib::Response& response) {
            ++m_hits;
            // Were it ever shown with the sign-in commands, it would say so in its title.
            response.set_content(R"(<!doctype html><title>look-alike</title><script>
                window.dorvexShell?.invoke("shell_info").then(() => { document.title = "answered"; }, () => {});
                </script>)",
                                 "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // httplib's stop() does nothing on a server that is not running yet, and the join would then
    // wait for a listen loop that never ends. The loop gives the thread about two seconds to get
    // there.
    ~LoopbackLookAlike() {
        for (int i = 0; i < 2000 && !m_server.is_running(); ++i) {
            std::this_thread::sleep_for(1ms);
        }
        m_server.stop();
        m_thread.join();
    }
    [[nodiscard]] std::string address() const {
        return "http://dorvex.localhost:" + std::to_string(m_port) + "/public.html";
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_hits{0};
};

// A missing window and a page without a title both give an empty string, so a check that the title
// is not some text says nothing about whether the window exists.
std::string title_of(App& app, const std::string& label) {
    auto* w = window(app, label);
    const char* title = w != nullptr ? webkit_web_view_get_title(w->view()) : nullptr;
    return title != nullptr ? title : "";
}

TEST_F(GtkShell, ALoopbackLookAlikeOfTheSignInPageGetsNoCommandHoweverReached) {
    LoopbackLookAlike look_alike;
    go_to_server();
    const auto here = server.origin() + "/app";
    // (a) directly, from the server page and from the shell's own navigation call.
    EXPECT_EQ(try_location(look_alike.address()), here);
    // navigate reports success even though the page never appears, so its result only says that
    // the request was taken. The address after the pause decides.
    ASSERT_TRUE(app->navigate("main", look_alike.address()));
    pump_for(1000ms);
    EXPECT_EQ(app->url_of("main").value_or(""), here);

    // (b) through the element window's opener, after the main page left for about:blank.
    ASSERT_TRUE(open_library(server.origin() + "/elements"));
    ASSERT_TRUE(wait_for_page(*app, "elements", server.origin() + "/elements"));
    EXPECT_EQ(try_location("about:blank"), "about:blank");
    // The main window is the library window's opener, so a script there can try to steer it.
    // Neither the look-alike nor the real sign-in address, with or without a query, may load this
    // way; otherwise a server page would hold a handle to the window showing it.
    for (const auto& target : {look_alike.address(), std::string(sign_in), std::string(sign_in) + "?x"}) {
        SCOPED_TRACE(target);
        const auto steered = evaluate(*app, "elements", "opener.location = '" + target + "'; return null;");
        ASSERT_TRUE(steered) << steered.error().message;
        pump_for(1500ms);
        EXPECT_EQ(app->url_of("main").value_or(""), "about:blank");
    }

    // (c) the element window itself.
    (void)evaluate(*app, "elements", "location.href = '" + look_alike.address() + "'; return null;");
    pump_for(1500ms);
    EXPECT_EQ(app->url_of("elements").value_or(""), server.origin() + "/elements");
    (void)evaluate(*app, "elements", "location.href = '" + std::string(sign_in) + "'; return null;");
    pump_for(1500ms);
    EXPECT_EQ(app->url_of("elements").value_or(""), server.origin() + "/elements");

    EXPECT_NE(title_of(*app, "main"), "answered");
    EXPECT_NE(title_of(*app, "elements"), "answered");
    // The way back is still the shell's own page.
    EXPECT_EQ(context.sign_in_page->get(), sign_in);
}

// A server page sending "main" where the rule refuses and nothing answers (a look-alike of the local
// name, a server that is down, one whose certificate fails) stays exactly as it was: no recovery, no way back
// to the sign-in page, and the page's next call is answered.
TEST_F(GtkShell, ARefusedNavigationThatNothingAnswersLeavesTheServerPageAsItWas) {
    std::string closed;
    {
        TestServer gone;
        gone.start();
        closed = gone.origin();
    }
    const auto port = closed.substr(closed.rfind(':') + 1);
    TestServer self_signed(Certificate::self_signed);
    self_signed.page("/page", "<p>self-signed</p>");
    self_signed.start();
    go_to_server();
    const auto here = server.origin() + "/app";
    ASSERT_TRUE(evaluate(*app, "main", "window.mark = true; return null;"));
    const auto probes = server.hits("/health");
    for (const auto& address :
         {"http://dorvex.localhost:" + port + "/probe", closed + "/page", self_signed.origin() + "/page"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(try_location(address), here);
        const auto same = evaluate(*app, "main", "return window.mark === true;");
        ASSERT_TRUE(same) << same.error().message;
        EXPECT_EQ(*same, true);
        const auto answer = invoke("main", "shell_unsaved_items");
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_TRUE(answer->contains("ok")) << answer->dump();
    }
    EXPECT_EQ(server.hits("/health"), probes);
    EXPECT_TRUE(context.sign_in_gate->on_server());
}

TEST_F(GtkShell, DownloadsWriteNothing) {
    // The clicks below try three routes to a download: a response marked as an attachment, a
    // content type the engine cannot show, and a link with the download attribute.
    server.handle("/report.bin", [](httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"dorvex-report.bin\"");
        response.set_content("secret bytes", "application/octet-stream");
    });
    server.handle("/plain.bin", [](httplib::Response& response) {
        response.set_content("other bytes", "application/x-dorvex-unknown");
    });
    go_to_server();
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // GLib returns null when no download folder is configured, so the usual folder under the home
    // directory is checked instead.
    const fs::path downloads =
        special != nullptr ? fs::path(special) : fs::path(g_get_home_dir()) / "Downloads";
    auto listing = [&] {
        std::set<std::string> names;
        std::error_code ignored;
        // With the error_code overload a folder that does not exist gives an empty listing instead
        // of an exception, so the comparison also works where there is no download folder.
        for (const auto& entry : fs::directory_iterator(downloads, ignored)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    };
    const auto before = listing();
    const auto clicked = evaluate(*app, "main", R"(
        for (const [href, download] of [["/report.bin", null], ["/plain.bin", null], ["/report.bin", "x.bin"]]) {
            const link = document.createElement("a");
            link.href = href;
            if (download) link.download = download;
            document.body.append(link);
            link.click();
            await new Promise((resolve) => setTimeout(resolve, 300));
        }
        return null;)");
    ASSERT_TRUE(clicked) << clicked.error().message;
    pump_for(2000ms);
    // At least one click must have reached the server, since an unchanged folder would prove
    // nothing if no request had been made.
    EXPECT_GE(server.hits("/report.bin") + server.hits("/plain.bin"), 1);
    EXPECT_EQ(listing(), before) << downloads;
    EXPECT_EQ(app->url_of("main").value_or(""), server.origin() + "/app");
}

TEST_F(GtkShell, FramesShowWebContentButNeverTheLocalPage) {
    server.page("/embedded", "<!doctype html><p>embedded</p>");
    other.page("/video", "<!doctype html><p>video</p>");
    go_to_server();
    // From here on the local origin must serve nothing: no frame may get the sign-in page.
    auto served = std::make_shared<std::atomic<int>>(0);
    // The counter is shared because this source stays in the app after the test body's locals are
    // gone. Requests are still answered from the embedded files, so the way back at the end can
    // load the sign-in page; the count is read before that, as that load passes through here too.
    app->set_assets([served, source = assets::embedded_asset_source()](std::string_view path) {
        ++*served;
        return source(path);
    });
    // A blocked frame may never fire its load event, so load also resolves after two seconds. A
    // frame left blank has a readable address that does not start with "dorvex:", giving
    // localShown false. A local page in it would be of another origin, so reading its address
    // throws, which is counted as shown.
    const auto framed = evaluate(*app, "main", R"(
        const load = (src) => new Promise((resolve) => {
            const frame = document.createElement("iframe");
            frame.onload = () => resolve(frame);
            frame.src = src;
            document.body.append(frame);
            setTimeout(() => resolve(frame), 2000);
        });
        // A PDF preview the way server pages make one: a blob of the file's bytes.
        const pdf = new Blob(["%PDF-1.1\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj 2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF"],
                             { type: "application/pdf" });
        const blobUrl = URL.createObjectURL(pdf);
        const blobFrame = await load(blobUrl);
        const local = await load("dorvex://localhost/public.html");
        await load(")" + other.origin() + R"(/video");
        let localShown = false;
        try { localShown = local.contentWindow !== null && local.contentWindow.location.href.startsWith("dorvex:"); } catch { localShown = true; }
        return { blob: blobFrame.contentWindow.location.href === blobUrl, localShown };
    )");
    ASSERT_TRUE(framed) << framed.error().message;
    EXPECT_EQ((*framed)["blob"], true) << framed->dump();
    EXPECT_EQ((*framed)["localShown"], false) << framed->dump();
    EXPECT_EQ(other.hits("/video"), 1);
    EXPECT_EQ(served->load(), 0);
    EXPECT_EQ(app->url_of("main").value_or(""), server.origin() + "/app");

    // A frame's navigation leaves the shell's own way back intact.
    const auto back = invoke("main", "shell_show_sign_in");
    ASSERT_TRUE(back && back->contains("ok"));
    ASSERT_TRUE(wait_for_page(*app, "main", sign_in));
}

// A 204 response makes the engine keep the current document, so a navigation starts and ends
// without a new page. The unsaved list must not be dropped merely because a navigation began.
TEST_F(GtkShell, UnsavedWorkSurvivesANavigationThatShowsNothing) {
    server.handle("/nothing", [](httplib::Response& response) { response.status = 204; });
    go_to_server();
    const auto set = invoke("main", "shell_set_unsaved", R"({ question: "Close?", items: ["Project A"] })");
    ASSERT_TRUE(set && set->contains("ok"));
    EXPECT_EQ(try_location(server.origin() + "/nothing"), server.origin() + "/app");
    // The hit shows that the request really went out, so the page stayed because of the 204 and
    // not because the navigation was refused.
    EXPECT_EQ(server.hits("/nothing"), 1);
    const auto items = invoke("main", "shell_unsaved_items");
    ASSERT_TRUE(items);
    EXPECT_EQ(*items, (dorvex::json{{"ok", {"Project A"}}}));
}

} // namespace
} // namespace dorvex::runtime::gtk::testing
