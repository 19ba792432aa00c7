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
    // The user has entered the server's interface in this run: its page has committed.
    bool signed_in = false;
    // A sign-in was let through and its navigation into the server has not ended yet.
    bool entering = false;

    // {"phase": ..., "version": ... or null, "percent": ... or null}
    [[nodiscard]] json to_json() const;
    friend bool operator==(const UpdateSnapshot&, const UpdateSnapshot&) = default;
};

// The transitions of the gate's record, as plain functions over a value so that every row of the
// state table can be tested without threads. Those that return bool report whether the update may
// go on; false means a sign-in came first (or an installer is starting) and the record says so.
namespace gate_state {
[[nodiscard]] bool sign_in(UpdateSnapshot& state);
// The navigation that a let-through sign-in started has ended: committed (the user is in the
// server's interface for the rest of the run) or lost (nothing changes for the update).
void entered(UpdateSnapshot& state, bool committed);
// "none": nothing is or will be installed in this run. Final: nothing leaves it.
void set_none(UpdateSnapshot& state);
[[nodiscard]] bool begin_download(UpdateSnapshot& state, const std::string& version);
void set_progress(UpdateSnapshot& state, std::uint8_t percent);
[[nodiscard]] bool begin_install(UpdateSnapshot& state);
} // namespace gate_state

// The interlock between the update task and sign-in. One mutex guards the whole record; it is never
// held across network, disk or window work. The decision to install and the decision to let a
// sign-in through are each taken under one hold of it, so exactly one of them wins.
class UpdateGate {
public:
    // Lets a successful sign-in into the server's interface unless an installer is being started.
    // Until finish_sign_in no installer starts; the gate remembers the sign-in for the rest of the
    // run only when the server's page has committed.
    [[nodiscard]] bool try_sign_in();
    void finish_sign_in(bool committed);
    // Whether a let-through sign-in is still on its way into the server's interface.
    [[nodiscard]] bool entering() const;
    [[nodiscard]] UpdateSnapshot snapshot() const;

    // The update task's transitions. Those returning bool return false when a sign-in won: the
    // update is then dropped and the phase is "none".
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
