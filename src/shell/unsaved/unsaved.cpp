#include "shell/unsaved/unsaved.hpp"

namespace dorvex::shell {

CloseAction close_decision(const CloseState& state, monotonic_time now) {
    if (!state.has_items) {
        return CloseAction::close;
    }
    if (!state.pending) {
        if (state.answers_itself) {
            return CloseAction::ask_page;
        }
        // Without a message there is nothing to ask; the items vanished in the meantime.
        return state.has_message ? CloseAction::ask_user : CloseAction::close;
    }
    // A page that has not answered in time must not trap the user: the next close request asks
    // natively. A clock that went backwards counts as no time passed.
    const auto& pending = *state.pending;
    const bool page_is_late =
        pending.via_page && now >= pending.since && now - pending.since >= page_answer_time;
    if (page_is_late && state.has_message) {
        return CloseAction::ask_user;
    }
    return CloseAction::swallow;
}

std::vector<std::string> guarded_labels(const std::string& label) {
    if (label == "main") {
        return {"main", "elements"};
    }
    return {label};
}

void Unsaved::set(const std::string& label, std::string question, std::vector<std::string> items,
                  bool answers_itself) {
    {
        const std::lock_guard lock(m_page_answers_mutex);
        if (answers_itself) {
            m_page_answers.insert(label);
        } else {
            m_page_answers.erase(label);
        }
    }
    const std::lock_guard lock(m_entries_mutex);
    if (items.empty()) {
        m_entries.erase(label);
    } else {
        m_entries.insert_or_assign(label, UnsavedEntry{std::move(question), std::move(items)});
    }
}

std::vector<std::string> Unsaved::unsaved_items(std::span<const std::string> labels) const {
    std::vector<std::string> items;
    const std::lock_guard lock(m_entries_mutex);
    for (const auto& label : labels) {
        if (const auto found = m_entries.find(label); found != m_entries.end()) {
            items.insert(items.end(), found->second.items.begin(), found->second.items.end());
        }
    }
    return items;
}

std::optional<std::string> Unsaved::close_message(std::span<const std::string> labels) const {
    std::optional<std::string> message;
    const std::lock_guard lock(m_entries_mutex);
    for (const auto& label : labels) {
        const auto found = m_entries.find(label);
        if (found == m_entries.end()) {
            continue;
        }
        if (!message) {
            message = found->second.question + "\n";
        }
        for (const auto& item : found->second.items) {
            *message += "\n\u2022  " + item;
        }
    }
    return message;
}

void Unsaved::forget_webview(const std::string& label) {
    {
        const std::lock_guard lock(m_entries_mutex);
        m_entries.erase(label);
    }
    {
        const std::lock_guard lock(m_page_answers_mutex);
        m_page_answers.erase(label);
    }
    const std::lock_guard lock(m_pending_mutex);
    if (m_pending && m_pending->label == label) {
        m_pending.reset();
    }
}

void Unsaved::clear_pending() {
    const std::lock_guard lock(m_pending_mutex);
    m_pending.reset();
}

std::optional<PendingClose> Unsaved::take_pending() {
    const std::lock_guard lock(m_pending_mutex);
    auto pending = std::move(m_pending);
    m_pending.reset();
    return pending;
}

std::optional<PendingClose> Unsaved::pending() const {
    const std::lock_guard lock(m_pending_mutex);
    return m_pending;
}

bool Unsaved::answers_itself(const std::string& label) const {
    const std::lock_guard lock(m_page_answers_mutex);
    return m_page_answers.contains(label);
}

CloseStep Unsaved::close_requested(const std::string& label, monotonic_time now) {
    const auto guarded = guarded_labels(label);
    CloseStep step;
    step.items = unsaved_items(guarded);
    if (step.items.empty()) {
        return step;
    }
    // The pending lock is held across the decision so that two requests cannot both start a
    // question; the other two locks are only taken inside it, one at a time.
    const std::lock_guard lock(m_pending_mutex);
    CloseState state{.has_items = true, .pending = m_pending};
    state.answers_itself = !m_pending && answers_itself(label);
    auto message = close_message(guarded);
    state.has_message = message.has_value();
    step.action = close_decision(state, now);
    switch (step.action) {
    case CloseAction::ask_page:
        m_pending = PendingClose{label, now, true};
        break;
    case CloseAction::ask_user:
        if (m_pending) {
            // The late page's question is taken over by the native one; its start time stays.
            m_pending->via_page = false;
            m_pending->label = label;
        } else {
            m_pending = PendingClose{label, now, false};
        }
        if (message) {
            step.message = std::move(*message);
        }
        break;
    case CloseAction::close:
    case CloseAction::swallow:
        break;
    }
    return step;
}

} // namespace dorvex::shell
