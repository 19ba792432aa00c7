#include "runtime/bridge.hpp"

#include "base/json_limits.hpp"
#include "runtime/app.hpp"

#include <array>
#include <utility>

namespace dorvex::runtime {
namespace {

// Large enough for the files a page hands over to be saved, small enough to refuse nonsense.
constexpr json_limits page_message_limits{.max_bytes = 512u * 1024u * 1024u, .max_depth = 32};

struct window_operation {
    std::string_view name;
    std::string_view permission;
};
constexpr std::array<window_operation, 5> window_operations{{
    {"minimize", "core:window:allow-minimize"},
    {"toggleMaximize", "core:window:allow-toggle-maximize"},
    {"close", "core:window:allow-close"},
    {"startDragging", "core:window:allow-start-dragging"},
    {"isMaximized", "core:window:allow-is-maximized"},
}};

const dorvex::json* member(const dorvex::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

void run_window_operation(App& app, const PageMessage& message, std::string_view operation, Responder& responder) {
    auto* window = app.find(message.label);
    if (window == nullptr) {
        responder.reject("window not found");
        return;
    }
    result<> outcome;
    if (operation == "minimize") {
        outcome = window->minimize();
    } else if (operation == "toggleMaximize") {
        outcome = window->toggle_maximize();
    } else if (operation == "close") {
        outcome = app.request_close(message.label);
    } else if (operation == "startDragging") {
        outcome = window->start_dragging();
    } else {
        responder.resolve(window->is_maximized());
        return;
    }
    if (outcome) {
        responder.resolve(nullptr);
    } else {
        responder.reject(outcome.error().message);
    }
}

void dispatch(App& app, const PageMessage& message, Responder& responder) {
    if (!message.top_frame) {
        responder.reject("calls from frames are not accepted");
        return;
    }
    auto parsed = parse_json(message.body, page_message_limits);
    if (!parsed || !parsed->is_object()) {
        responder.reject("malformed call");
        return;
    }
    const auto* kind = member(*parsed, "kind");
    if (kind == nullptr || !kind->is_string()) {
        responder.reject("malformed call");
        return;
    }
    // The access check sees the calling frame's origin with a path, as a page address.
    const std::string page = message.origin + "/";

    if (*kind == "invoke") {
        const auto* command = member(*parsed, "cmd");
        if (command == nullptr || !command->is_string()) {
            responder.reject("malformed call: no command name");
            return;
        }
        Invocation invocation{command->get<std::string>(), dorvex::json::object(), message.label, page};
        if (const auto* args = member(*parsed, "args"); args != nullptr && !args->is_null()) {
            if (!args->is_object()) {
                responder.reject("command " + invocation.command + ": arguments must be an object");
                return;
            }
            invocation.args = std::move(parsed->at("args"));
        }
        if (!app.admits(message.label, page, allow_permission(invocation.command))) {
            responder.reject("command " + invocation.command + " not allowed on window " + message.label +
                             " for origin " + message.origin);
            return;
        }
        const auto& handler = app.command_handler();
        if (!handler || !handler(app, invocation, responder)) {
            if (!responder.answered()) {
                responder.reject("command " + invocation.command + " not found");
            }
        }
        return;
    }
    if (*kind == "window") {
        const auto* operation = member(*parsed, "op");
        const auto permission = operation != nullptr && operation->is_string()
                                    ? window_operation_permission(operation->get<std::string>())
                                    : std::string();
        if (permission.empty()) {
            responder.reject("unknown window operation");
            return;
        }
        if (!app.admits(message.label, page, permission)) {
            responder.reject("window operation not allowed for origin " + message.origin);
            return;
        }
        run_window_operation(app, message, operation->get<std::string>(), responder);
        return;
    }
    if (*kind == "listen" || *kind == "unlisten") {
        const auto permission = *kind == "listen" ? "core:event:allow-listen" : "core:event:allow-unlisten";
        if (app.admits(message.label, page, permission)) {
            responder.resolve(nullptr);
        } else {
            responder.reject("listening not allowed for origin " + message.origin);
        }
        return;
    }
    responder.reject("malformed call");
}

} // namespace

std::string window_operation_permission(std::string_view operation) {
    for (const auto& known : window_operations) {
        if (known.name == operation) {
            return std::string(known.permission);
        }
    }
    return {};
}

void handle_page_message(App& app, const PageMessage& message, Responder responder) {
    try {
        dispatch(app, message, responder);
    } catch (...) {
        // Whatever went wrong inside, the page gets an answer and the shell keeps running.
        if (!responder.answered()) {
            responder.reject(dorvex::json{{"code", "error.unknown"}, {"params", dorvex::json::object()}});
        }
    }
}

} // namespace dorvex::runtime
