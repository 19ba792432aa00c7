#include "runtime/dropped_error.hpp"
#include "runtime/gtk/compositing.hpp"
#include "runtime/gtk/gtk_app.hpp"
#include "runtime/system_app.hpp"

#include <gtk/gtk.h>
#include <string>

namespace dorvex::runtime {

void prepare_engine_environment() {
    gtk::tell_engine_where_compositing_is_off();
}

// On this system the system's engine is WebKitGTK.
result<std::unique_ptr<App>> make_system_app(SystemAppOptions options) {
    return gtk::make_gtk_app(std::move(options));
}

void show_startup_failure(std::string_view message) noexcept {
    try {
        // Also where the engine failed after GTK came up; without a display nothing is shown.
        if (gtk_init_check(nullptr, nullptr) == FALSE) {
            return;
        }
        const auto line_end = message.find('\n');
        const std::string headline(message.substr(0, line_end));
        std::string body(line_end == std::string_view::npos ? std::string_view{} : message.substr(line_end));
        body.erase(0, body.find_first_not_of('\n'));
        auto* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                           "%s", headline.c_str());
        if (!body.empty()) {
            gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(box), "%s", body.c_str());
        }
        gtk_window_set_title(GTK_WINDOW(box), headline.c_str());
        // Started from a menu, nothing else of the program is on the screen: the box comes first.
        gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
        gtk_window_set_urgency_hint(GTK_WINDOW(box), TRUE);
        // The program ends after this; a nested loop is all there is to wait in.
        gtk_dialog_run(GTK_DIALOG(box));
        gtk_widget_destroy(box);
        while (gtk_events_pending() != FALSE) {
            gtk_main_iteration();
        }
    } catch (...) {
        // The message itself is on standard error already.
        report_dropped_error("the start-up failure's message box");
    }
}

} // namespace dorvex::runtime
