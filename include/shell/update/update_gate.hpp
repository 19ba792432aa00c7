#pragma once

#include "base/json.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace dorvex::shell {

enum class UpdatePhase { checking, none, downloading, installing };

struct UpdateSnapshot {
    UpdatePhase phase = UpdatePhase::checking;
    std::optional<std::string> version;
    std::optional<std::uint8_t> percent;
    bool signed_in = false;

    // {"phase": ..., "version": ... or null, "percent": ... or null}
    [[nodiscard]] json to_json() const;
};

// The interlock between the update task and sign-in. One mutex guards the whole record; it is never
// held across network, disk or window work.
class UpdateGate {
public:
    // Lets a successful sign-in into the server's interface unless an installer is being started.
    // On success the gate remembers the sign-in for the rest of the run.
    [[nodiscard]] bool try_sign_in();
    [[nodiscard]] UpdateSnapshot snapshot() const;

    // The update task's transitions. Each returns false when a sign-in won the race: the update is
    // then dropped and the phase becomes "none".
    void finish_check_without_update();
    [[nodiscard]] bool begin_download(const std::string& version);
    void set_progress(std::uint8_t percent);
    [[nodiscard]] bool begin_install();
    void end_install_failed();

private:
    mutable std::mutex m_mutex;
    UpdateSnapshot m_state;
};

} // namespace dorvex::shell
