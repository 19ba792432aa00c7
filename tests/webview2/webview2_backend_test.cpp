// The WebView2 backend on a double of the engine: real Win32 windows and messages, the engine's
// objects faked from the SDK's header.

#include "fake_engine.hpp"
#include "runtime/bridge.hpp"
#include "runtime/page_bridge.hpp"
#include "runtime/win32/webview2_app.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace dorvex::runtime::win32 {
namespace {

using webview2_double::ComPtr;
using webview2_double::FakeController;
using webview2_double::FakeEngine;
using webview2_double::FakeView;
using webview2_double::make;
using webview2_double::narrow;
using webview2_double::wide;

constexpr const char* start_page = "dorvex://localhost/index.html";
constexpr const char* server = "https://server.example";

class Webview2Test : public ::testing::Test {
protected:
    void start(SystemAppOptions options = {}) {
        auto made = make_webview2_app(std::move(options), engine.entry_points());
        ASSERT_TRUE(made) << made.error().message;
        app = std::move(*made);
        ASSERT_TRUE(app->add_capability({"local",
                                         {"main", "library"},
                                         PageScope::local,
                                         {},
                                         {"core:default", "core:event:allow-listen", "allow-whoami"}}));
        ASSERT_TRUE(app->add_capability({"server",
                                         {"main"},
                                         PageScope::remote,
                                         {"https://server.example/*"},
                                         {"core:event:allow-listen", "allow-whoami"}}));
        app->set_command_handler([](App&, Invocation& call, Responder& responder) {
            if (call.command != "whoami") {
                return false;
            }
            responder.resolve({{"label", call.label}, {"origin", call.origin}});
            return true;
        });
        app->set_assets([](std::string_view path) -> std::optional<Asset> {
            if (path == "/index.html") {
                return Asset{"<p>local</p>", "text/html"};
            }
            return std::nullopt;
        });
    }

    // The main window, its view ready and its first page loaded.
    FakeView& open_main(WindowOptions options = {}) {
        options.label = "main";
        options.url = start_page;
        if (!options.on_navigation) {
            options.on_navigation = [](const std::string& address) {
                return address.starts_with("https://blocked.example") ? Decision::block : Decision::allow;
            };
        }
        options.on_page_load = [this](LoadPhase phase, const std::string& address) {
            loads.emplace_back(phase, address);
        };
        EXPECT_TRUE(app->create_window(std::move(options)));
        app->with_window("main", [this](WebviewWindow& window) {
            window.set_load_failure_handler(
                [this](const LoadFailure& failure) { failures.push_back(failure); });
            window.set_renderer_exit_handler([this](RendererExit kind) { exits.push_back(kind); });
        });
        engine.settle();
        if (engine.controllers.size() != 1u) {
            ADD_FAILURE() << "the view was not built";
            std::abort();
        }
        auto& view = *engine.controllers.back()->view.Get();
        view.load(start_page);
        view.message(start_page, "ready");
        engine.settle();
        return view;
    }

    static std::string call(std::uint64_t id, const std::string& command) {
        return std::to_string(id) + ":" +
               dorvex::json{{"kind", "invoke"}, {"cmd", command}, {"args", dorvex::json::object()}}.dump();
    }

    // What the view's top document (or a frame) was sent, split by kind.
    static std::vector<dorvex::json> sent(const std::vector<std::string>& posted, const std::string& kind) {
        std::vector<dorvex::json> out;
        for (const auto& text : posted) {
            const auto message = dorvex::json::parse(text);
            if (message.at("kind") == kind) {
                out.push_back(dorvex::json::parse(message.at("detail").get<std::string>()));
            }
        }
        return out;
    }

    void emit(const std::string& event, int value) { ASSERT_TRUE(app->emit("main", event, value)); }

    FakeEngine engine;
    std::unique_ptr<App> app;
    std::vector<std::pair<LoadPhase, std::string>> loads;
    std::vector<LoadFailure> failures;
    std::vector<RendererExit> exits;
};

TEST_F(Webview2Test, TheEnvironmentStartsOnceWithOurDataFolderAndTheLocalSchemeOnly) {
    start();
    EXPECT_EQ(engine.environments, 1);
    EXPECT_THAT(narrow(engine.user_data_folder), ::testing::EndsWith("\\com.dorvex.shell\\EBWebView"));
    ComPtr<ICoreWebView2EnvironmentOptions4> options;
    ASSERT_EQ(engine.options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                             reinterpret_cast<void**>(options.GetAddressOf())),
              S_OK);
    UINT32 count = 0;
    ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
    ASSERT_EQ(options->GetCustomSchemeRegistrations(&count, &schemes), S_OK);
    ASSERT_EQ(count, 1u);
    LPWSTR name = nullptr;
    BOOL secure = FALSE;
    BOOL authority = FALSE;
    UINT32 origins = 0;
    LPWSTR* allowed = nullptr;
    schemes[0]->get_SchemeName(&name);
    schemes[0]->get_TreatAsSecure(&secure);
    schemes[0]->get_HasAuthorityComponent(&authority);
    schemes[0]->GetAllowedOrigins(&origins, &allowed);
    EXPECT_EQ(narrow(name), "dorvex");
    EXPECT_TRUE(secure);
    EXPECT_TRUE(authority);
    ASSERT_EQ(origins, 1u);
    EXPECT_EQ(narrow(allowed[0]), "dorvex://localhost");
    // Nothing outside may widen the registration once it is made.
    EXPECT_TRUE(FAILED(schemes[0]->SetAllowedOrigins(0, nullptr)));
    CoTaskMemFree(name);
    CoTaskMemFree(allowed[0]);
    CoTaskMemFree(static_cast<void*>(allowed));
    schemes[0]->Release();
    CoTaskMemFree(static_cast<void*>(schemes));
}

TEST_F(Webview2Test, StartUpFailsBeforeAnyWindowWhenTheEngineIsMissingOrFails) {
    engine.version_result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    auto missing = make_webview2_app({}, engine.entry_points());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, errc::not_found);
    EXPECT_EQ(engine.environments, 0);

    engine.version_result = S_OK;
    engine.environment_result = E_ACCESSDENIED;
    auto refused = make_webview2_app({}, engine.entry_points());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, errc::refused);
    EXPECT_THAT(refused.error().message, ::testing::HasSubstr("0x80070005"));
}

TEST_F(Webview2Test, AWindowWhoseViewCannotBeBuiltGoesAgain) {
    start();
    std::vector<WindowEvent::Kind> told;
    app->set_window_event_handler([&](App&, const WindowEvent& event) {
        told.push_back(event.kind);
        return Decision::allow;
    });
    engine.controller_result = E_OUTOFMEMORY;
    ASSERT_TRUE(app->create_window({.label = "main", .url = start_page}));
    EXPECT_TRUE(app->exists("main"));
    engine.settle();
    EXPECT_FALSE(app->exists("main"));
    EXPECT_EQ(told, std::vector<WindowEvent::Kind>{WindowEvent::Kind::destroyed});
}

TEST_F(Webview2Test, TheViewGetsTheProductsSettingsAndItsBridgeBeforeTheFirstPage) {
    start({.developer_extras = false});
    WindowOptions options;
    options.background = {16, 32, 48, 255};
    auto& view = open_main(std::move(options));
    const auto& settings = *view.settings_state;
    EXPECT_EQ(settings.status_bar, false);
    EXPECT_EQ(settings.dev_tools, false);
    EXPECT_EQ(settings.host_objects, false);
    EXPECT_EQ(settings.general_autofill, false);
    EXPECT_EQ(settings.password_autosave, false);
    const auto& controller = *engine.controllers.front().Get();
    EXPECT_EQ(controller.external_drop, FALSE);
    EXPECT_EQ(controller.background.R, 16);
    EXPECT_EQ(controller.background.B, 48);
    EXPECT_NE(controller.parent, nullptr);
    ASSERT_EQ(view.scripts.size(), 1u);
    EXPECT_THAT(view.scripts[0], ::testing::HasSubstr(std::string(page_script())));
    EXPECT_EQ(view.filters, std::vector<std::string>{"dorvex://localhost/*"});
    // The first page was asked for only once the bridge script was in place.
    EXPECT_EQ(view.navigations, std::vector<std::string>{start_page});

    bool switched = true;
    app->with_window("main",
                     [&](WebviewWindow& window) { switched = window.set_accelerator_keys_enabled(false); });
    engine.settle();
    EXPECT_TRUE(switched);
    EXPECT_EQ(view.settings_state->accelerator_keys, false);
}

TEST_F(Webview2Test, TheViewCoversTheWindowAndStopsPaintingWhileMinimised) {
    start();
    open_main();
    const auto& controller = *engine.controllers.front().Get();
    EXPECT_GT(controller.bounds.right - controller.bounds.left, 0);
    EXPECT_GT(controller.bounds.bottom - controller.bounds.top, 0);
    EXPECT_TRUE(controller.visible);
    app->with_window("main", [](WebviewWindow& window) { (void)window.minimize(); });
    engine.settle_for(100);
    EXPECT_FALSE(controller.visible);
    ASSERT_TRUE(app->unminimize("main"));
    engine.settle_for(100);
    EXPECT_TRUE(controller.visible);
}

TEST_F(Webview2Test, AnEngineWithoutTheLaterSettingsHasNoAcceleratorSwitch) {
    engine.new_settings = false;
    start({.developer_extras = true});
    auto& view = open_main();
    EXPECT_EQ(view.settings_state->dev_tools, true);
    bool switched = true;
    app->with_window("main",
                     [&](WebviewWindow& window) { switched = window.set_accelerator_keys_enabled(false); });
    engine.settle();
    EXPECT_FALSE(switched);
}

TEST_F(Webview2Test, CallsCarryTheEngineAttestedOriginAndFrameAndAreAnsweredWhereTheyCameFrom) {
    start();
    auto& view = open_main();
    view.message(start_page, call(1, "whoami"));
    auto frame = view.add_frame();
    frame->message(std::string(server) + "/framed", call(2, "whoami"));
    engine.settle();

    const auto top = sent(view.posted, "answer");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]["id"], 1);
    EXPECT_EQ(top[0]["answer"]["ok"], true);
    EXPECT_EQ(top[0]["answer"]["value"]["origin"], "dorvex://localhost");
    EXPECT_EQ(top[0]["answer"]["value"]["label"], "main");
    // The frame's call is refused, and the refusal goes to the frame, not to the top document.
    const auto framed = sent(frame->posted, "answer");
    ASSERT_EQ(framed.size(), 1u);
    EXPECT_EQ(framed[0]["id"], 2);
    EXPECT_EQ(framed[0]["answer"]["ok"], false);

    // A server page's origin is its own, whatever the page writes into the call.
    view.load(std::string(server) + "/app");
    view.message(std::string(server) + ":443/app", call(3, "whoami"));
    engine.settle();
    const auto after = sent(view.posted, "answer");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1]["answer"]["value"]["origin"], server);

    // A call larger than any may be is refused unread, and still answered.
    std::string huge = call(4, "whoami");
    huge.append(max_page_message_bytes, ' ');
    view.message(start_page, huge);
    huge.clear();
    huge.shrink_to_fit();
    engine.settle();
    const auto refused = sent(view.posted, "answer");
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[2]["id"], 4);
    EXPECT_EQ(refused[2]["answer"]["ok"], false);

    // Messages that are not the glue's are not calls.
    view.message(start_page, "no id");
    view.message(start_page, "12x:{}");
    engine.settle();
    EXPECT_EQ(sent(view.posted, "answer").size(), 3u);
}

TEST_F(Webview2Test, EventsReachOnlyTheDocumentTheyWereSentTo) {
    start();
    auto& view = open_main();
    emit("shown", 1);
    EXPECT_EQ(sent(view.posted, "event").size(), 1u);

    // A navigation the rules refuse leaves the document, and its events, where they were.
    ASSERT_TRUE(app->navigate("main", "https://blocked.example/"));
    EXPECT_TRUE(view.start("https://blocked.example/")->cancel);
    emit("still", 1);
    EXPECT_EQ(sent(view.posted, "event").size(), 2u);

    // Sent while the next page loads: held, then dropped with the document that went.
    const auto started = view.start(std::string(server) + "/next");
    ASSERT_FALSE(started->cancel);
    emit("lost", 2);
    EXPECT_EQ(sent(view.posted, "event").size(), 2u);
    auto loading = make<webview2_double::ContentLoadingArgs>(started->id);
    view.ContentLoading.raise(static_cast<ICoreWebView2*>(&view), loading.Get());
    view.source = wide(std::string(server) + "/next");
    // Sent to the new document before its glue is there: held for it, and given once it is.
    emit("kept", 3);
    EXPECT_EQ(sent(view.posted, "event").size(), 2u);
    view.message(std::string(server) + "/next", "ready");
    engine.settle();
    const auto events = sent(view.posted, "event");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2]["event"], "kept");
}

TEST_F(Webview2Test, AnAnswerForADocumentThatWentIsDropped) {
    start();
    app->set_command_handler([](App& a, Invocation& call, Responder& responder) {
        if (call.command != "whoami") {
            return false;
        }
        a.executor().spawn([r = std::move(responder)]() mutable {
            Sleep(50);
            r.resolve("late");
        });
        return true;
    });
    auto& view = open_main();
    view.message(start_page, call(1, "whoami"));
    view.load(start_page);
    view.message(start_page, "ready");
    engine.settle_for(200);
    EXPECT_TRUE(sent(view.posted, "answer").empty());
}

TEST_F(Webview2Test, NavigationsRedirectsAndFramesAreDecidedByTheWindowsRules) {
    start();
    WindowOptions options;
    options.on_frame_navigation = [](const std::string& address) {
        return address.starts_with(server) ? Decision::allow : Decision::block;
    };
    auto& view = open_main(std::move(options));
    loads.clear();

    EXPECT_TRUE(view.start("https://blocked.example/")->cancel);
    view.load(std::string(server) + "/a", {.redirects = {"https://blocked.example/b"}});
    EXPECT_TRUE(failures.empty()); // refused here: no page failure
    view.load(std::string(server) + "/a", {.redirects = {std::string(server) + "/b"}});
    EXPECT_EQ(narrow(view.source), std::string(server) + "/b");
    ASSERT_GE(loads.size(), 3u);
    EXPECT_EQ(loads.front(), std::make_pair(LoadPhase::started, std::string(server) + "/a"));

    auto frame_start = [&](const std::string& address) {
        auto args = make<webview2_double::NavigationStartingArgs>(wide(address), 99, false);
        view.FrameNavigationStarting.raise(static_cast<ICoreWebView2*>(&view), args.Get());
        return args->cancel != FALSE;
    };
    EXPECT_FALSE(frame_start(std::string(server) + "/frame"));
    EXPECT_TRUE(frame_start("https://elsewhere.example/frame"));
}

TEST_F(Webview2Test, LoadFailuresCarryTheErrorKindAndHttpStatus) {
    start();
    auto& view = open_main();
    view.load(std::string(server) + "/missing", {.http_status = 404});
    view.fail(std::string(server) + "/down", COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE);
    view.fail(std::string(server) + "/odd", static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(42));
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].http_status, 404);
    EXPECT_EQ(failures[0].error, WebError::unknown);
    EXPECT_EQ(failures[1].error, WebError::server_unreachable);
    EXPECT_EQ(failures[1].http_status, 0);
    EXPECT_EQ(failures[2].error, WebError::unknown);
}

TEST_F(Webview2Test, ADownloadIsRefusedAndItsAbortIsNoPageFailure) {
    start();
    auto& view = open_main();
    const auto download = view.download(std::string(server) + "/file.zip");
    EXPECT_TRUE(download->cancel);
    EXPECT_TRUE(download->handled);
    engine.settle_for(250);
    EXPECT_TRUE(failures.empty());

    // An abort that no download follows is the page's failure, a moment later.
    view.fail(std::string(server) + "/cut", COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED);
    EXPECT_TRUE(failures.empty());
    engine.settle_for(250);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].error, WebError::connection_aborted);
}

TEST_F(Webview2Test, ANewWindowIsTheShellsOwnAndTheEngineWaitsForIt) {
    start();
    WindowOptions options;
    std::vector<NewWindowRequest> asked;
    options.on_new_window = [&](const NewWindowRequest& request) -> std::optional<WindowOptions> {
        asked.push_back(request);
        if (request.url.find("library") == std::string::npos) {
            return std::nullopt;
        }
        WindowOptions built;
        built.label = "library";
        built.inner_size = request.size.value_or(Size{800, 600});
        return built;
    };
    auto& view = open_main(std::move(options));

    auto refused = make<webview2_double::NewWindowRequestedArgs>(wide(std::string(server) + "/popup"));
    view.NewWindowRequested.raise(static_cast<ICoreWebView2*>(&view), refused.Get());
    EXPECT_TRUE(refused->handled);
    EXPECT_EQ(refused->new_window, nullptr);
    EXPECT_FALSE(app->exists("library"));

    auto accepted = make<webview2_double::NewWindowRequestedArgs>(wide("dorvex://localhost/library.html"));
    view.NewWindowRequested.raise(static_cast<ICoreWebView2*>(&view), accepted.Get());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].size.value_or(Size{}).width, 640);
    EXPECT_EQ(asked[1].position.value_or(Point{}).y, 30);
    EXPECT_TRUE(app->exists("library"));
    EXPECT_EQ(accepted->deferrals, 1);
    EXPECT_EQ(accepted->deferral->completed, 0); // the view is still being built
    engine.settle();
    ASSERT_EQ(engine.controllers.size(), 2u);
    auto& library = *engine.controllers[1]->view.Get();
    EXPECT_EQ(accepted->new_window.Get(), static_cast<ICoreWebView2*>(&library));
    EXPECT_EQ(accepted->deferral->completed, 1);
    EXPECT_EQ(library.scripts.size(), 1u);
    EXPECT_TRUE(library.navigations.empty()); // the engine loads the requested page itself
}

TEST_F(Webview2Test, RendererExitsAreReportedByTheirReason) {
    start();
    auto& view = open_main();
    const struct {
        COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
        COREWEBVIEW2_PROCESS_FAILED_REASON reason{};
        std::optional<RendererExit> reported;
    } cases[] = {
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
         RendererExit::crashed},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
         COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY, RendererExit::memory_limit},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
         COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED, RendererExit::killed},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
         std::nullopt},
        {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
         std::nullopt},
    };
    for (const auto& c : cases) {
        exits.clear();
        auto args = make<webview2_double::ProcessFailedArgs>(c.kind, c.reason);
        view.ProcessFailed.raise(static_cast<ICoreWebView2*>(&view), args.Get());
        if (c.reported) {
            EXPECT_EQ(exits, std::vector<RendererExit>{*c.reported}) << static_cast<int>(c.reason);
        } else {
            EXPECT_TRUE(exits.empty()) << static_cast<int>(c.kind);
        }
    }
    // The document went with its renderer: an event sent now waits for the next one.
    emit("after", 1);
    EXPECT_TRUE(sent(view.posted, "event").empty());
}

TEST_F(Webview2Test, PermissionAndAuthenticationRequestsAreRefused) {
    start();
    auto& view = open_main();
    auto permission = make<webview2_double::PermissionRequestedArgs>();
    view.PermissionRequested.raise(static_cast<ICoreWebView2*>(&view), permission.Get());
    EXPECT_EQ(permission->state, COREWEBVIEW2_PERMISSION_STATE_DENY);
    auto authentication = make<webview2_double::AuthenticationRequested>();
    view.BasicAuthenticationRequested.raise(static_cast<ICoreWebView2*>(&view), authentication.Get());
    EXPECT_TRUE(authentication->cancel);
}

TEST_F(Webview2Test, LocalAssetsAreServedOnlyToLocalDocuments) {
    start();
    auto& view = open_main();
    auto request = [&](const std::string& address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
        auto args = make<webview2_double::ResourceRequested>(wide(address), context);
        view.WebResourceRequested.raise(static_cast<ICoreWebView2*>(&view), args.Get());
        EXPECT_NE(args->response, nullptr) << address;
        return static_cast<webview2_double::ResourceResponse*>(args->response.Get());
    };
    const auto* page =
        request("dorvex://localhost/index.html?x=1", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<p>local</p>");
    EXPECT_THAT(page->headers, ::testing::HasSubstr("Content-Type: text/html"));
    EXPECT_THAT(page->headers, ::testing::HasSubstr("Access-Control-Allow-Origin: dorvex://localhost"));
    EXPECT_EQ(request("dorvex://localhost/nothing.js", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT)->status,
              404);
    EXPECT_EQ(
        request("dorvex://localhost.evil/index.html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT)->status,
        404);

    // A server page may not fetch the local files, even by their exact address.
    view.load(std::string(server) + "/app");
    EXPECT_EQ(request("dorvex://localhost/index.html", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH)->status, 404);
}

TEST_F(Webview2Test, DevelopmentCertificatesAreTrustedForTheirHostOnly) {
    const std::string pem = "-----BEGIN CERTIFICATE-----\nMIIBdev\n-----END CERTIFICATE-----\n";
    start({.trusted_certificates = pem, .trusted_host = "dev.localhost"});
    auto& view = open_main();
    auto presented = [&](const std::string& address, const std::string& certificate) {
        auto args = make<webview2_double::CertificateError>(wide(address), wide(certificate));
        view.ServerCertificateErrorDetected.raise(static_cast<ICoreWebView2*>(&view), args.Get());
        return args->action;
    };
    // The engine's PEM may wrap its lines differently.
    EXPECT_EQ(presented("https://dev.localhost:8443/",
                        "-----BEGIN CERTIFICATE-----\r\nMIIBdev\r\n-----END CERTIFICATE-----"),
              COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
    EXPECT_EQ(presented("https://other.localhost:8443/", pem),
              COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
    EXPECT_EQ(presented("https://dev.localhost:8443/",
                        "-----BEGIN CERTIFICATE-----\nMIIBother\n-----END CERTIFICATE-----"),
              COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL);
}

TEST_F(Webview2Test, EveryHandlerIsTakenBackWhenTheWindowGoes) {
    start({.trusted_certificates = "x", .trusted_host = "dev.localhost"});
    auto& view = open_main();
    view.add_frame();
    EXPECT_EQ(view.registrations(), 16u);
    const ComPtr<FakeController> controller = engine.controllers.front();
    ASSERT_TRUE(app->destroy("main"));
    engine.settle();
    EXPECT_FALSE(app->exists("main"));
    EXPECT_EQ(controller->view->registrations(), 0u);
    EXPECT_EQ(controller->closed, 1);
    EXPECT_TRUE(controller->closed_while_parent_lived);
}

TEST_F(Webview2Test, ThePagesCloseRequestGoesThroughTheCloseGuard) {
    start();
    int asked = 0;
    app->set_window_event_handler([&](App&, const WindowEvent& event) {
        if (event.kind == WindowEvent::Kind::close_requested) {
            ++asked;
            return asked == 1 ? Decision::block : Decision::allow;
        }
        return Decision::allow;
    });
    auto& view = open_main();
    auto raise_close = [&] {
        view.WindowCloseRequested.raise(static_cast<ICoreWebView2*>(&view), static_cast<IUnknown*>(nullptr));
        engine.settle();
    };
    raise_close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(app->exists("main"));
    raise_close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(app->exists("main"));
}

} // namespace
} // namespace dorvex::runtime::win32
