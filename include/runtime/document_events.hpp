#pragma once

#include "base/json.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

namespace dorvex::runtime {

// The events sent to one window's page, held while no document can take them: before the first
// document's bridge is ready, during a navigation, and after a document went until the next one's
// bridge has said it is there. Events are for the document they were sent to: those still held
// when that document goes are dropped, not handed to whichever page comes next; those sent before
// the window's first document existed are for that first one. A backend tells it what the engine
// reports and sends what it releases. Window thread only.
class DocumentEvents {
public:
    // Events a page has not taken yet; beyond this the oldest go, so that a page that never becomes
    // ready cannot make the shell hold on to everything sent to it.
    static constexpr std::size_t max_queued = 256;

    using Sender = std::move_only_function<void(const std::string& event, const dorvex::json& payload)>;

    explicit DocumentEvents(Sender send) : m_send(std::move(send)) {}

    // Sends the event now when the document can take it, else holds it.
    void emit(const std::string& event, const dorvex::json& payload);
    // A navigation started: until the new document is there, events wait, since sent now they
    // would run in the document that is about to go.
    void navigation_started();
    // The navigation ended without a new document (refused, failed): the current one stays, and
    // takes the held events again once its bridge is known.
    void navigation_ended();
    // The current document went (another committed, the renderer ended): a new generation whose
    // bridge is not known yet.
    void document_changed();
    // The bridge of this generation's document has said it is there; an answer for a document that
    // has gone since changes nothing.
    void document_identified(unsigned generation);

    [[nodiscard]] unsigned generation() const { return m_generation; }
    [[nodiscard]] bool ready() const { return m_ready; }
    [[nodiscard]] std::size_t held() const { return m_held.size(); }

private:
    struct Held {
        std::string event;
        dorvex::json payload;
    };

    void set_ready(bool ready);

    Sender m_send;
    std::deque<Held> m_held;
    unsigned m_generation = 0;
    bool m_ready = false;
    bool m_identified = false;
    bool m_navigating = false;
    bool m_had_document = false;
};

} // namespace dorvex::runtime
