#pragma once

#include "base/json.hpp"

#include <functional>
#include <memory>
#include <string>

namespace dorvex::runtime {

class App;

// One call of a command by a page.
struct Invocation {
    std::string command;
    dorvex::json args = dorvex::json::object(); // always an object
    std::string label;                               // the calling web view (and its window)
    std::string page_url;                            // the calling page, as the engine reported it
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

// The application's command handler. Returns false when the command name is unknown; it must then
// leave the responder untouched so the bridge can answer with its own rejection.
using CommandHandler = std::function<bool(App&, Invocation&, Responder&)>;

} // namespace dorvex::runtime
