#pragma once

#include "shell/nav/sign_in_state.hpp"
#include "shell/unsaved/unsaved.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace dorvex::shell {

// One thing that can happen to the shell's windows, as the engine reports it.
enum class NavStepKind {
    shell_shows_sign_in, // the shell's own way back to the sign-in page (also start-up, recovery)
    shell_reloads,       // the shell reloads "main" after its renderer ended
    main_navigates,      // script, link, form or another window's `opener` steering "main"
    main_redirected,     // the server answers main's pending navigation with a redirect
    main_answers,        // the answer to main's pending navigation arrives and may commit
    main_cancelled,      // the engine cancels main's pending navigation on its own
    main_retried,        // the backend tries the shell's cancelled navigation once more
    frame_navigates,     // a frame inside main's page navigates and gets its answer
    elements_navigates,  // the element window navigates and gets its answer
};
inline constexpr std::size_t nav_step_kinds = 9;

struct NavStep {
    NavStepKind kind;
    std::string address;
};

// The shell's navigation rules driven through sequences of steps, with the engine's two decisions
// (the navigation, where frames cannot be told apart, then the answer, where they can) as the GTK
// backend takes them. After each step it checks what must hold whatever a page does: "main" never
// commits a page covered by the local capability unless it is the shell's own sign-in page and
// the shell asked for it, the page remembered for the way back is only ever that page, the
// element window shows only the server origin and "about:blank", and frames never show the local
// origin or files. Pure and deterministic, for tests and fuzzing alike.
class NavigationModel {
public:
    NavigationModel(std::string server_origin, std::string sign_in_page);

    // Applies one step; false once an invariant is broken (why() says which).
    bool apply(const NavStep& step);
    [[nodiscard]] const std::string& why() const { return m_why; }

    [[nodiscard]] const std::string& main_page() const { return m_main; }
    [[nodiscard]] const std::string& elements_page() const { return m_elements; }
    [[nodiscard]] const SignInGate& gate() const { return m_gate; }

private:
    bool fail(std::string why);
    void start_main(const std::string& address);
    bool commit_main(const std::string& address);

    std::string m_server;
    std::string m_own_page;
    SignInGate m_gate;
    SignInPage m_sign_in_page;
    Unsaved m_unsaved;
    std::string m_main = "about:blank";
    std::string m_elements = "about:blank";
    std::optional<std::string> m_pending;       // main's navigation between decision and answer
    std::optional<std::string> m_shell_asked;   // what the shell asked for, until main commits
    std::optional<std::string> m_cancelled_own; // the shell's navigation the engine cancelled
    std::string m_why;
};

} // namespace dorvex::shell
