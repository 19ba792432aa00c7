/*
 * Brings the main window forward, or the elements window if main is missing; with neither, nothing
 * happens.
 */
#include "shell/windows/second_instance.hpp"

#include "runtime/app.hpp"

namespace dorvex::shell {

void on_second_instance(runtime::App& app) {
    for (const char* label : {"main", "elements"}) {
        if (app.exists(label)) {
            (void)app.unminimize(label);
            (void)app.set_focus(label);
            return;
        }
    }
}

} // namespace dorvex::shell
