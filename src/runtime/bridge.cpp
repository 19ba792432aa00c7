#include "runtime/bridge.hpp"

#include "base/json_limits.hpp"
#include "runtime/app.hpp"
#include "runtime/asset_origin.hpp"

#include <array>
#include <optional>
#include <set>
#include <utility>

namespace dorvex::runtime {
namespace {

// One set of limits for both readings of a call: the head scan applies the depth and
// read_arguments gets the whole set, so the second reading is not held to a different depth than
// the first.
constexpr json_limits page_message_limits{.max_bytes = max_page_message_bytes, .max_depth = 32};

// What the access check needs from a call: its kind and the command or operation it names. Read
// from the top-level members without building the rest of the document, so that a call the page
// may not make costs one linear pass over its text and no more.
struct call_head {
    std::string kind;
    std::optional<std::string> command;   // "cmd" of an invocation
    std::optional<std::string> operation; // "op" of a window operation
};

class head_reader final : public nlohmann::json_sax<dorvex::json> {
public:
    // Gives nothing unless the document is an object with a string "kind" and none of the three
    // names occurs twice. A missing or non-string "cmd" or "op" is left empty here, and dispatch
    // refuses it for the kind that needs it.
    std::optional<call_head> head() const {
        if (!m_object || !m_kind || m_duplicate) {
            return std::nullopt;
        }
        return call_head{*m_kind, m_cmd, m_op};
    }

    // Values that are not strings are passed on as a null pointer, so {"kind": 5} leaves the kind
    // unset while still counting as an appearance of that name.
    bool null() override { return value(nullptr); }
    bool boolean(bool) override { return value(nullptr); }
    bool number_integer(number_integer_t) override { return value(nullptr); }
    bool number_unsigned(number_unsigned_t) override { return value(nullptr); }
    bool number_float(number_float_t, const string_t&) override { return value(nullptr); }
    bool string(string_t& text) override { return value(&text); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        // The outermost value alone decides this. start_array leaves the flag false, so a call
        // written as an array yields no head.
        if (m_depth == 0) {
            m_object = true;
        }
        return enter();
    }
    bool key(string_t& name) override {
        // Deeper keys are ignored, so in {"args": {"cmd": "x"}} the inner name is not taken for
        // the command.
        if (m_depth == 1) {
            m_key = std::move(name);
        }
        return true;
    }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool enter() {
        // A container that is the value of a top-level member is noted before the depth grows, so
        // a "cmd" given as an object counts as seen but holds no text.
        if (m_depth == 1) {
            note(nullptr);
        }
        // The outermost container has depth 1. With a limit of 32, the 33rd nested opening returns
        // false and ends the parse.
        return ++m_depth <= page_message_limits.max_depth;
    }
    bool leave() {
        --m_depth;
        return true;
    }
    bool value(string_t* text) {
        if (m_depth == 1) {
            note(text);
        }
        return true;
    }
    // A member of the call itself: the names the access check reads must each appear once, so that
    // the check and the command cannot read different ones.
    void note(string_t* text) {
        auto* slot = m_key == "kind" ? &m_kind : m_key == "cmd" ? &m_cmd : m_key == "op" ? &m_op : nullptr;
        if (slot == nullptr) {
            return;
        }
        // Appearances are kept apart from the slots because a slot is also empty after a
        // non-string value, and a repeat must be noticed in that case too.
        if (m_seen.contains(m_key)) {
            m_duplicate = true;
        }
        m_seen.insert(m_key);
        if (text != nullptr) {
            *slot = std::move(*text);
        } else {
            slot->reset();
        }
    }

    std::size_t m_depth = 0;
    bool m_object = false;
    bool m_duplicate = false;
    std::string m_key;
    std::set<std::string> m_seen;
    std::optional<std::string> m_kind, m_cmd, m_op;
};

// Strict parsing reads to the end of the text, so anything but whitespace after the object fails
// too. Exceptions end in the same empty result, which dispatch answers as a malformed call.
std::optional<call_head> read_head(std::string_view body) {
    head_reader reader;
    try {
        if (!dorvex::json::sax_parse(body, &reader, dorvex::json::input_format_t::json, /*strict=*/true)) {
            return std::nullopt;
        }
    } catch (...) {
        return std::nullopt;
    }
    return reader.head();
}

struct window_operation {
    std::string_view name;
    std::string_view permission;
};
// An operation that is not in this table has no permission, and dispatch refuses it as unknown. A
// new entry also needs its own branch in run_window_operation.
constexpr std::array<window_operation, 5> window_operations{{
    {"minimize", "core:window:allow-minimize"},
    {"toggleMaximize", "core:window:allow-toggle-maximize"},
    {"close", "core:window:allow-close"},
    {"startDragging", "core:window:allow-start-dragging"},
    {"isMaximized", "core:window:allow-is-maximized"},
}};

// Expects an operation from the table above that has already been admitted; it makes no access
// check of its own.
void run_window_operation(App& app, const PageMessage& message, std::string_view operation,
                          Responder& responder) {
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
        // What remains is isMaximized, the one operation that answers with a value. A table entry
        // without a branch above would also end up here.
        responder.resolve(window->is_maximized());
        return;
    }
    if (outcome) {
        responder.resolve(nullptr);
    } else {
        responder.reject(outcome.error().message);
    }
}

bool shows_own_local_page(App& app, const std::string& label) {
    const auto* window = app.find(label);
    if (window == nullptr) {
        return false;
    }
    const auto& check = window->options().shows_own_local_page;
    return !check || check();
}

void dispatch(App& app, const PageMessage& message, Responder& responder) {
    if (!message.top_frame) {
        responder.reject("calls from frames are not accepted");
        return;
    }
    // The size is checked on the raw text, before any parsing.
    if (message.body.size() > max_page_message_bytes) {
        responder.reject("call too large");
        return;
    }
    const auto head = read_head(message.body);
    if (!head) {
        responder.reject("malformed call");
        return;
    }
    const auto& kind = head->kind;
    // The access check sees the calling frame's origin with a path, as a page address.
    const std::string page = message.origin + "/";
    if (is_local_asset_url(page) && !shows_own_local_page(app, message.label)) {
        responder.reject("the local origin's calls are taken only from the window's own local page");
        return;
    }

    if (kind == "invoke") {
        if (!head->command) {
            responder.reject("malformed call: no command name");
            return;
        }
        Invocation invocation{*head->command, dorvex::json::object(), message.label, message.origin};
        // Access first, from the command's name alone: the arguments of a call the page may not
        // make are never decoded.
        if (!app.admits(message.label, page, allow_permission(invocation.command))) {
            responder.reject("command " + invocation.command + " not allowed on window " + message.label +
                             " for origin " + message.origin);
            return;
        }
        const auto& handler = app.command_handler();
        auto args =
            read_arguments(message.body, handler.argument_names(invocation.command), page_message_limits);
        if (!args) {
            responder.reject(args.error() == ArgumentsFault::not_an_object
                                 ? "command " + invocation.command + ": arguments must be an object"
                                 : "malformed call");
            return;
        }
        invocation.args = std::move(*args);
        if (!handler || !handler(app, invocation, responder)) {
            if (!responder.answered()) {
                responder.reject("command " + invocation.command + " not found");
            }
        }
        return;
    }
    if (kind == "window") {
        if (!head->operation) {
            responder.reject("unknown window operation");
            return;
        }
        const auto& operation = *head->operation;
        const auto permission = window_operation_permission(operation);
        if (permission.empty()) {
            responder.reject("unknown window operation");
            return;
        }
        if (!app.admits(message.label, page, permission)) {
            responder.reject("window operation not allowed for origin " + message.origin);
            return;
        }
        run_window_operation(app, message, operation, responder);
        return;
    }
    if (kind == "listen" || kind == "unlisten") {
        const auto permission = kind == "listen" ? "core:event:allow-listen" : "core:event:allow-unlisten";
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

// An empty result means the operation is unknown. Callers must treat it as a refusal and not pass
// it on as a permission.
std::string window_operation_permission(std::string_view operation) {
    for (const auto& known : window_operations) {
        if (known.name == operation) {
            return std::string(known.permission);
        }
    }
    return {};
}

// dispatch gets the responder by reference, so the catch block can still see whether an answer
// went out before the throw and does not try a second one.
void handle_page_message(App& app, const PageMessage& message, Responder responder) {
    try {
        dispatch(app, message, responder);
    } catch (...) {
        // Whatever went wrong inside, the page gets an answer and the shell keeps running.
        if (!responder.answered()) {
            responder.reject(app.app_options().internal_error);
        }
    }
}

} // namespace dorvex::runtime
