#pragma once

#include "base/result.hpp"
#include "runtime/app.hpp"

#include <memory>
#include <string>

namespace dorvex::runtime::gtk {

struct GtkAppOptions {
    // PEM certificates trusted for `trusted_host` when the system store does not verify the
    // server's certificate (development builds only; empty otherwise).
    std::string trusted_certificates;
    std::string trusted_host;
    // Developer tools in the web views (development builds only).
    bool developer_extras = false;
};

// The GTK 3 + WebKitGTK backend. Must be called on the thread that will run the window loop,
// after gtk_init has been able to open the display; fails when there is none.
[[nodiscard]] result<std::unique_ptr<App>> make_gtk_app(GtkAppOptions options);

} // namespace dorvex::runtime::gtk
