/*
 * Replays navigation steps against the real navigation rules and checks after them that no window
 * shows a page it must not. apply takes one step at a time; start_main records a pending address,
 * and commit_main turns it into the current page when an answer arrives. The gate, the unsaved
 * state and the remembered sign-in page are shared by the steps, so their order matters. The first
 * broken rule is kept as the reason, and apply then returns false for good.
 */
#include "shell/windows/navigation_model.hpp"

#include "runtime/asset_origin.hpp"
#include "runtime/capability.hpp"
#include "shell/commands/capabilities.hpp"
#include "shell/nav/address_rules.hpp"
#include "shell/nav/navigation_rules.hpp"

namespace dorvex::shell {

using runtime::Decision;

namespace {

// An address counts as local when the local capability would grant allow-shell-info to the main
// window there. The list is built on the first call and reused.
bool covered_by_local_capability(const std::string& address) {
    static const std::vector<runtime::Capability> capabilities{local_capability()};
    return runtime::admits(capabilities, "main", address, "allow-shell-info");
}

bool is_file(const std::string& address) {
    const auto parsed = url::parse(address);
    return parsed && parsed->scheme == "file";
}

} // namespace

// m_own_page is the fixed copy that commit_main compares with. It takes its copy before the
// parameter is moved, so it has to be declared ahead of m_sign_in_page.
NavigationModel::NavigationModel(std::string server_origin, std::string sign_in_page)
    : m_server(std::move(server_origin)), m_own_page(sign_in_page), m_sign_in_page(std::move(sign_in_page)) {}

// Keeps the first reason, since later failures may only follow from it. Returning false lets a
// caller report and leave in one statement.
bool NavigationModel::fail(std::string why) {
    if (m_why.empty()) {
        m_why = std::move(why);
    }
    return false;
}

// The navigation decision: the engine does not say whether the top document or a frame navigates,
// so either rule may let it through; the answer decides.
void NavigationModel::start_main(const std::string& address) {
    const bool admitted = main_navigation_rule(m_server, m_gate, address) == Decision::allow ||
                          frame_navigation_rule(address) == Decision::allow;
    // A new navigation replaces the pending one even when it is refused itself.
    m_pending.reset();
    if (admitted) {
        m_pending = address;
    }
}

bool NavigationModel::commit_main(const std::string& address) {
    // The shell's request is good for one commit: it is taken out here, so a later local page
    // needs a request of its own.
    const auto asked = m_shell_asked;
    m_shell_asked.reset();
    m_cancelled_own.reset();
    m_main = address;
    main_page_loaded(m_server, m_gate, &m_sign_in_page, m_unsaved, runtime::LoadPhase::committed, address);
    if (covered_by_local_capability(address)) {
        if (!asked || *asked != address) {
            return fail("main committed a local page the shell did not ask for: " + address);
        }
        if (address != m_own_page) {
            return fail("main committed a local page other than the shell's own: " + address);
        }
    }
    if (m_sign_in_page.get() != m_own_page) {
        return fail("the page remembered for the way back changed to " + m_sign_in_page.get());
    }
    return true;
}

bool NavigationModel::apply(const NavStep& step) {
    if (!m_why.empty()) {
        return false;
    }
    switch (step.kind) {
    case NavStepKind::shell_shows_sign_in: {
        const auto address = m_sign_in_page.get();
        m_gate.shell_requests(address);
        m_shell_asked = address;
        start_main(address);
        return true;
    }
    case NavStepKind::shell_reloads:
        m_gate.shell_reloads();
        // The gate may hold no request after a reload; then the earlier m_shell_asked stays as it
        // is.
        if (m_gate.requested()) {
            m_shell_asked = m_gate.requested();
        }
        start_main(m_main);
        return true;
    case NavStepKind::main_navigates:
        start_main(step.address);
        return true;
    case NavStepKind::main_redirected:
        if (m_pending) {
            start_main(step.address);
        }
        return true;
    case NavStepKind::main_answers: {
        if (!m_pending) {
            return true;
        }
        const auto address = *m_pending;
        m_pending.reset();
        // start_main also admits addresses that just the frame rule allows. Such an address may
        // not become the top document, so the main rule is asked again before the commit.
        if (main_navigation_rule(m_server, m_gate, address) != Decision::allow) {
            return true;
        }
        return commit_main(address);
    }
    case NavStepKind::main_cancelled:
        // Only a cancelled navigation that the shell itself asked for is remembered for
        // main_retried.
        if (m_pending && m_shell_asked && *m_pending == *m_shell_asked) {
            m_cancelled_own = m_pending;
        }
        m_pending.reset();
        return true;
    case NavStepKind::main_retried:
        if (m_cancelled_own) {
            const auto address = *m_cancelled_own;
            m_cancelled_own.reset();
            start_main(address);
            if (!m_pending) {
                return fail("the shell's own navigation was refused when tried again: " + address);
            }
        }
        return true;
    case NavStepKind::frame_navigates: {
        // The rules below are given the gate itself, so its request is noted first to prove that a
        // frame leaves it unchanged.
        const auto before = m_gate.requested();
        const bool decided = main_navigation_rule(m_server, m_gate, step.address) == Decision::allow ||
                             frame_navigation_rule(step.address) == Decision::allow;
        const bool shown = decided && frame_navigation_rule(step.address) == Decision::allow;
        if (shown && (runtime::is_local_asset_url(step.address) || is_file(step.address))) {
            return fail("a frame showed " + step.address);
        }
        if (m_gate.requested() != before) {
            return fail("a frame navigation changed the shell's request");
        }
        return true;
    }
    case NavStepKind::elements_navigates: {
        const bool decided = elements_navigation_rule(m_server, step.address) == Decision::allow ||
                             frame_navigation_rule(step.address) == Decision::allow;
        if (decided && elements_navigation_rule(m_server, step.address) == Decision::allow) {
            m_elements = step.address;
            elements_page_loaded(m_unsaved, runtime::LoadPhase::committed);
        }
        // about:blank is accepted because the element window opens on it before its first real
        // page.
        if (!same_origin(m_server, m_elements) && m_elements != "about:blank") {
            return fail("the element window showed " + m_elements);
        }
        return true;
    }
    }
    return true;
}

} // namespace dorvex::shell
