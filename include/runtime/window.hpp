#pragma once

#include "base/json.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dorvex::runtime {

class WebviewWindow;

enum class Decision { allow, block };

struct Size {
    int width = 0;
    int height = 0;
};
struct Point {
    int x = 0;
    int y = 0;
};
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A load starts, its document replaces the previous one (committed), and it finishes. A load that
// is refused, cancelled, answered without content or turned into a download never commits.
enum class LoadPhase { started, committed, finished };

// Why a navigation did not complete. The kinds and their numbers follow the web error statuses
// that engines report; backends map their own errors onto them.
enum class WebError : int {
    unknown = 0,
    certificate_common_name_is_incorrect = 1,
    certificate_expired = 2,
    client_certificate_contains_errors = 3,
    certificate_revoked = 4,
    certificate_is_invalid = 5,
    server_unreachable = 6,
    timeout = 7,
    invalid_server_response = 8,
    connection_aborted = 9,
    connection_reset = 10,
    disconnected = 11,
    cannot_connect = 12,
    host_name_not_resolved = 13,
    operation_canceled = 14,
    redirect_failed = 15,
    unexpected_error = 16,
};

// A navigation that completed without success: a network or TLS error, or an HTTP status from the
// server that the engine displayed (http_status is 0 when there was no response).
struct LoadFailure {
    WebError error = WebError::unknown;
    int http_status = 0;
};

enum class RendererExit { crashed, memory_limit, killed, other };

// How a navigation that the shell asked for ended, as far as the window's page goes: a new document
// replaced the one shown, or the navigation was lost without one (refused by the rule or the engine,
// failed, cancelled and not tried again, replaced by a later navigation of the shell, or the window
// went).
enum class NavigationOutcome { committed, lost };
// Told once, on the window thread, how the navigation it watches ended.
using NavigationWatch = std::move_only_function<void(NavigationOutcome)>;

struct NewWindowRequest {
    std::string url;
    std::optional<Size> size;
    std::optional<Point> position;
};

struct WindowOptions;

using NavigationHandler = std::function<Decision(const std::string& url)>;
using PageLoadHandler = std::function<void(LoadPhase, const std::string& url)>;
// Answers a page's request for a new window: nothing to refuse, or the window to build. The
// engine then loads the requested page into it, with the requesting page as its opener.
using NewWindowHandler = std::function<std::optional<WindowOptions>(const NewWindowRequest&)>;
using RendererExitHandler = std::function<void(RendererExit)>;
using LoadFailureHandler = std::function<void(const LoadFailure&)>;

struct WindowOptions {
    std::string label;
    std::string url; // first page; ignored for windows built for a new-window request
    std::string title;
    Size inner_size{1280, 800};
    std::optional<Point> position;
    bool maximized = false;
    bool decorated = true;
    // Shown before the first paint and wherever the page leaves the window uncovered. The default
    // is the engines' own white; products pass their colour in.
    Rgba background{255, 255, 255, 255};
    bool autofill = false;
    // Whether the shell handles things dragged over the window (true) or leaves them to the page.
    bool shell_handles_drops = true;
    // The rule for the window's top document.
    NavigationHandler on_navigation;
    // The rule for frames inside the window's page; without one, frames follow on_navigation.
    NavigationHandler on_frame_navigation;
    PageLoadHandler on_page_load;
    // Whether the window's committed document is the product's own local page, as the product's
    // navigation state knows it. When set, calls from the local origin are admitted only while it
    // says so, whatever the engine reports; without it the origin alone decides.
    std::function<bool()> shows_own_local_page;
    NewWindowHandler on_new_window;
    // Runs on the window thread right after the window is registered under its label, before its
    // first page loads and possibly before its view is ready (see WebviewWindow::view_ready).
    std::function<void(WebviewWindow&)> on_created;
};

struct WindowEvent {
    enum class Kind { close_requested, destroyed };
    Kind kind = Kind::close_requested;
    std::string label;
};

class App;
// The application's window-event handler. For close requests, Decision::block holds the close back.
using WindowEventHandler = std::function<Decision(App&, const WindowEvent&)>;

} // namespace dorvex::runtime
