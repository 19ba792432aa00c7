#include "shell/update/update_gate.hpp"

#include <algorithm>

namespace dorvex::shell {
namespace {

const char* phase_text(UpdatePhase phase) {
    switch (phase) {
    case UpdatePhase::checking:
        return "checking";
    case UpdatePhase::none:
        return "none";
    case UpdatePhase::downloading:
        return "downloading";
    case UpdatePhase::installing:
        return "installing";
    }
    return "none";
}

} // namespace

// All three members are always written, with null for an unset version or percent; signed_in is
// not exported.
json UpdateSnapshot::to_json() const {
    json out;
    out["phase"] = phase_text(phase);
    out["version"] = version ? json(*version) : json(nullptr);
    out["percent"] = percent ? json(static_cast<unsigned>(*percent)) : json(nullptr);
    return out;
}

namespace gate_state {

bool sign_in(UpdateSnapshot& state) {
    if (state.phase == UpdatePhase::installing) {
        return false;
    }
    state.entering = true;
    return true;
}

void entered(UpdateSnapshot& state, bool committed) {
    state.entering = false;
    state.signed_in = state.signed_in || committed;
}

// signed_in survives the reset, so a sign-in keeps blocking later downloads and installs.
void set_none(UpdateSnapshot& state) {
    state.phase = UpdatePhase::none;
    state.version.reset();
    state.percent.reset();
}

bool begin_download(UpdateSnapshot& state, const std::string& version) {
    // Only a check still in progress may start a download; "none" is final for the run.
    if (state.signed_in || state.phase != UpdatePhase::checking) {
        // A refusal also changes the state: a second call during a download drops the phase to
        // none, and begin_install then fails.
        set_none(state);
        return false;
    }
    state.phase = UpdatePhase::downloading;
    state.version = version;
    state.percent = 0;
    return true;
}

void set_progress(UpdateSnapshot& state, std::uint8_t percent) {
    // A report that arrives after the phase has moved on is ignored, so it cannot bring back a
    // cleared percent; values above 100 are capped.
    if (state.phase == UpdatePhase::downloading) {
        state.percent = std::min<std::uint8_t>(percent, 100);
    }
}

bool begin_install(UpdateSnapshot& state) {
    // A sign-in on its way into the server wins too: the window must not be left by an installer.
    if (state.signed_in || state.entering || state.phase != UpdatePhase::downloading) {
        set_none(state);
        return false;
    }
    state.phase = UpdatePhase::installing;
    return true;
}

} // namespace gate_state

bool UpdateGate::try_sign_in() {
    const std::lock_guard lock(m_mutex);
    // Test and change happen under one lock, so of a sign-in and begin_install racing each other,
    // the first to get the mutex makes the other fail.
    return gate_state::sign_in(m_state);
}

void UpdateGate::finish_sign_in(bool committed) {
    const std::lock_guard lock(m_mutex);
    gate_state::entered(m_state, committed);
}

bool UpdateGate::entering() const {
    const std::lock_guard lock(m_mutex);
    return m_state.entering;
}

UpdateSnapshot UpdateGate::snapshot() const {
    const std::lock_guard lock(m_mutex);
    return m_state;
}

void UpdateGate::finish_check_without_update() {
    const std::lock_guard lock(m_mutex);
    gate_state::set_none(m_state);
}

bool UpdateGate::begin_download(const std::string& version) {
    const std::lock_guard lock(m_mutex);
    return gate_state::begin_download(m_state, version);
}

void UpdateGate::set_progress(std::uint8_t percent) {
    const std::lock_guard lock(m_mutex);
    gate_state::set_progress(m_state, percent);
}

bool UpdateGate::begin_install() {
    const std::lock_guard lock(m_mutex);
    return gate_state::begin_install(m_state);
}

// Leaving the installing phase makes try_sign_in succeed again.
void UpdateGate::end_install_failed() {
    const std::lock_guard lock(m_mutex);
    gate_state::set_none(m_state);
}

} // namespace dorvex::shell
