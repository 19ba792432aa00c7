#include "shell/update/update_gate.hpp"

namespace dorvex::shell {
namespace {

const char* phase_text(UpdatePhase phase) {
    switch (phase) {
    case UpdatePhase::checking: return "checking";
    case UpdatePhase::none: return "none";
    case UpdatePhase::downloading: return "downloading";
    case UpdatePhase::installing: return "installing";
    }
    return "none";
}

} // namespace

json UpdateSnapshot::to_json() const {
    json out;
    out["phase"] = phase_text(phase);
    out["version"] = version ? json(*version) : json(nullptr);
    out["percent"] = percent ? json(*percent) : json(nullptr);
    return out;
}

bool UpdateGate::try_sign_in() {
    const std::lock_guard lock(m_mutex);
    if (m_state.phase == UpdatePhase::installing) {
        return false;
    }
    m_state.signed_in = true;
    return true;
}

UpdateSnapshot UpdateGate::snapshot() const {
    const std::lock_guard lock(m_mutex);
    return m_state;
}

void UpdateGate::finish_check_without_update() {
    const std::lock_guard lock(m_mutex);
    m_state.phase = UpdatePhase::none;
    m_state.version.reset();
    m_state.percent.reset();
}

bool UpdateGate::begin_download(const std::string& version) {
    const std::lock_guard lock(m_mutex);
    if (m_state.signed_in) {
        m_state = {UpdatePhase::none, std::nullopt, std::nullopt, true};
        return false;
    }
    m_state.phase = UpdatePhase::downloading;
    m_state.version = version;
    m_state.percent = 0;
    return true;
}

void UpdateGate::set_progress(std::uint8_t percent) {
    const std::lock_guard lock(m_mutex);
    if (m_state.phase == UpdatePhase::downloading) {
        m_state.percent = percent > 100 ? std::uint8_t{100} : percent;
    }
}

bool UpdateGate::begin_install() {
    const std::lock_guard lock(m_mutex);
    if (m_state.signed_in) {
        m_state = {UpdatePhase::none, std::nullopt, std::nullopt, true};
        return false;
    }
    m_state.phase = UpdatePhase::installing;
    return true;
}

void UpdateGate::end_install_failed() {
    const std::lock_guard lock(m_mutex);
    m_state.phase = UpdatePhase::none;
    m_state.version.reset();
    m_state.percent.reset();
}

} // namespace dorvex::shell
