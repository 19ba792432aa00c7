#include "shell/windows/second_instance.hpp"

#include "runtime/app.hpp"
#include "shell/core/product.hpp"

namespace dorvex::shell {

void on_second_instance(runtime::App& app, const std::string& activation_token) {
    for (const char* label : {main_window_label, elements_window_label}) {
        if (app.exists(label)) {
            (void)app.unminimize(label);
            (void)app.set_focus(label, activation_token);
            return;
        }
    }
}

} // namespace dorvex::shell
