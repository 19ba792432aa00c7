#include "runtime/document_events.hpp"

#include <utility>

namespace dorvex::runtime {

void DocumentEvents::emit(const std::string& event, const dorvex::json& payload) {
    if (!m_ready) {
        m_held.push_back({event, payload});
        if (m_held.size() > max_queued) {
            m_held.pop_front();
        }
        return;
    }
    m_send(event, payload);
}

void DocumentEvents::navigation_started() {
    m_navigating = true;
    set_ready(false);
}

void DocumentEvents::navigation_ended() {
    m_navigating = false;
    if (m_identified) {
        set_ready(true);
    }
}

void DocumentEvents::document_changed() {
    if (m_had_document) {
        m_held.clear();
    }
    m_had_document = true;
    ++m_generation;
    m_identified = false;
    m_navigating = false;
    set_ready(false);
}

void DocumentEvents::document_identified(unsigned generation) {
    if (generation != m_generation) {
        return;
    }
    m_identified = true;
    if (!m_navigating) {
        set_ready(true);
    }
}

void DocumentEvents::set_ready(bool ready) {
    m_ready = ready;
    if (!ready) {
        return;
    }
    auto held = std::exchange(m_held, {});
    for (const auto& event : held) {
        m_send(event.event, event.payload);
    }
}

} // namespace dorvex::runtime
