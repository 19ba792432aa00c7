#pragma once

#include "base/result.hpp"
#include "runtime/app.hpp"
#include "runtime/system_app.hpp"

#include <memory>
#include <string>

namespace dorvex::runtime::gtk {

// The options are those of every system backend; this backend needs nothing of its own.
using GtkAppOptions = SystemAppOptions;

// The GTK 3 + WebKitGTK backend. Must be called on the thread that will run the window loop,
// after gtk_init has been able to open the display; fails when there is none.
[[nodiscard]] result<std::unique_ptr<App>> make_gtk_app(GtkAppOptions options);

} // namespace dorvex::runtime::gtk
