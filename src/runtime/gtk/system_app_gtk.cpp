#include "runtime/gtk/gtk_app.hpp"
#include "runtime/system_app.hpp"

namespace dorvex::runtime {

// On this system the system's engine is WebKitGTK.
result<std::unique_ptr<App>> make_system_app(SystemAppOptions options) {
    return gtk::make_gtk_app(std::move(options));
}

} // namespace dorvex::runtime
