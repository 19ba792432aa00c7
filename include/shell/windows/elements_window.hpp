#pragma once

#include "runtime/webview_window.hpp"
#include "runtime/window.hpp"

#include <optional>

namespace dorvex::runtime {
class App;
}

namespace dorvex::shell {

struct ShellContext;

// The main window's new-window rule: one element library window, for server pages only.
[[nodiscard]] std::optional<runtime::WindowOptions>
open_elements_window(ShellContext& context, runtime::App& app, const runtime::NewWindowRequest& request);

// Per-web-view set-up: context menu and accelerator keys off, the crash and load-failure handlers.
void prepare_webview(ShellContext& context, runtime::App& app, runtime::WebviewWindow& window);

} // namespace dorvex::shell
