#pragma once

#include "base/json.hpp"
#include "base/json_limits.hpp"

#include <concepts>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dorvex::runtime {

class App;

// One call of a command by a page.
struct Invocation {
    std::string command;
    dorvex::json args = dorvex::json::object(); // always an object
    std::string label;                          // the calling web view (and its window)
    std::string origin;                         // the calling frame's origin, as the engine attested it
};

struct Answer {
    bool ok = true;
    dorvex::json value; // the success value, or the rejection (an error object or the shell's text)
};

// Sends exactly one answer to the page. Thread: any; the backend carries the answer to the window
// thread. A responder dropped without answering rejects with its `unanswered` value (backends pass
// the app's internal error), so that no call is ever left waiting.
class Responder {
public:
    using sink = std::move_only_function<void(Answer)>;

    Responder() = default;
    explicit Responder(sink deliver, dorvex::json unanswered = "internal error");
    Responder(Responder&&) noexcept = default;
    Responder& operator=(Responder&&) noexcept;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder();

    void resolve(dorvex::json value);
    void reject(dorvex::json value);
    [[nodiscard]] bool answered() const { return !m_deliver; }

private:
    void send(Answer answer);
    sink m_deliver;
    dorvex::json m_unanswered;
};

// The names of the argument members a command reads. The bridge builds only these members of a
// call's "args"; it passes over the others without building them, so that what a command does not
// read costs one pass over its text and no more.
using ArgumentNames = std::vector<std::string_view>;

// The application's command handler. Its run function returns false when the command name is
// unknown; it must then leave the responder untouched so the bridge can answer with its own
// rejection. Its optional names function says which argument members a command reads; without it
// (or when it answers nothing for a command) every member is decoded.
class CommandHandler {
public:
    using run_function = std::function<bool(App&, Invocation&, Responder&)>;
    using names_function = std::function<std::optional<ArgumentNames>(std::string_view command)>;

    CommandHandler() = default;
    template <class Run>
        requires std::invocable<Run&, App&, Invocation&, Responder&>
    CommandHandler(Run run, names_function names = {}) // NOLINT(google-explicit-constructor)
        : m_run(std::move(run)), m_names(std::move(names)) {}

    bool operator()(App& app, Invocation& call, Responder& responder) const {
        return m_run(app, call, responder);
    }
    explicit operator bool() const { return static_cast<bool>(m_run); }

    // The argument members the command reads; nothing when every member is to be decoded.
    [[nodiscard]] std::optional<ArgumentNames> argument_names(std::string_view command) const;

private:
    run_function m_run;
    names_function m_names;
};

enum class ArgumentsFault {
    malformed,     // not valid JSON, too deep, or a member read by the bridge or the command named twice
    not_an_object, // "args" is present, not null and not an object
};

// The "args" member of a call's text as an object: every member, or only the named ones (the others
// are passed over without being built). Absent or null "args" read as an empty object. A name the
// call's top level or the kept members use twice makes the call malformed, so that nothing can be
// read two ways.
[[nodiscard]] std::expected<dorvex::json, ArgumentsFault>
read_arguments(std::string_view message, std::optional<ArgumentNames> names, json_limits limits);

} // namespace dorvex::runtime
