#include "bridge_scripts.hpp"
#include "gtk_backend.hpp"
#include "gtk_resize_edges.hpp"
#include "runtime/asset_origin.hpp"
#include "runtime/gtk/compositing.hpp"
#include "runtime/page_bridge.hpp"

#include <string>

namespace dorvex::runtime::gtk {
namespace {

WebKitUserContentManager* make_content_manager() {
    auto* content = webkit_user_content_manager_new();
    auto* world = webkit_user_script_new_for_world(
        world_script().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
    const std::string page_text(page_script());
    auto* page = webkit_user_script_new(page_text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, world);
    webkit_user_content_manager_add_script(content, page);
    webkit_user_script_unref(world);
    webkit_user_script_unref(page);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_handler,
                                                                           bridge_world);
    webkit_user_content_manager_register_script_message_handler_in_world(content, started_handler,
                                                                         bridge_world);
    return content;
}

WebKitSettings* make_settings(bool developer_extras) {
    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, developer_extras ? TRUE : FALSE);
    // Pages may open windows from script, with or without a gesture: the new-window rule decides.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // With a GPU the engine's own default (always composited) serves the server's pages best;
    // without one it paints only what changed instead of compositing every frame on the CPU.
    webkit_settings_set_hardware_acceleration_policy(
        settings, compositing_for_this_machine() ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                 : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

GdkRGBA to_gdk(Rgba colour) {
    return {colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
}

void apply_window_background(GtkWindow* window, Rgba colour) {
    // The provider belongs to this window's own style context, so it colours the window and nothing
    // inside it; together with the web view's colour there is no white flash before the first paint.
    auto* provider = gtk_css_provider_new();
    const auto css = "* { background-color: rgba(" + std::to_string(colour.r) + "," +
                     std::to_string(colour.g) + "," + std::to_string(colour.b) + "," +
                     std::to_string(colour.a / 255.0) + "); }";
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)),
                                   GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

ViewKind kind_for(const std::string& address) {
    return is_local_asset_url(address) ? ViewKind::local : ViewKind::web;
}

} // namespace

GtkWebviewWindow::GtkWebviewWindow(GtkApp& app, WindowOptions options, WebKitWebView* related)
    : WebviewWindow(std::move(options)), m_app(app), m_switches_views(related == nullptr),
      m_events(
          [this](const std::string& event, const dorvex::json& payload) { send_event(event, payload); }) {
    gchar* token = g_uuid_string_random();
    m_token = token;
    g_free(token);

    const auto& opts = this->options();
    m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    g_object_ref(m_window);
    gtk_window_set_title(m_window, opts.title.c_str());
    gtk_window_set_default_size(m_window, opts.inner_size.width, opts.inner_size.height);
    gtk_window_set_decorated(m_window, opts.decorated ? TRUE : FALSE);
    if (!opts.decorated) {
        install_resize_edges(m_window, opts.maximized);
    }
    if (opts.position) {
        gtk_window_move(m_window, opts.position->x, opts.position->y);
    }
    if (opts.maximized) {
        gtk_window_maximize(m_window);
    }
    apply_window_background(m_window, opts.background);
    // A related view shares its opener's web process, which keeps `window.opener` working.
    build_view(related != nullptr ? ViewKind::web : kind_for(opts.url), related);
    connect_window_signals();
    m_app.register_token(m_token, this);
    // This engine builds the view with the window: operations need not wait.
    view_ready();
}

GtkWebviewWindow::~GtkWebviewWindow() {
    m_app.forget_token(m_token);
    g_signal_handlers_disconnect_by_data(m_window, this);
    drop_view();
    // Destroying a destroyed window does nothing; this covers windows dropped without "destroy".
    gtk_widget_destroy(GTK_WIDGET(m_window));
    g_object_unref(m_window);
}

void GtkWebviewWindow::build_view(ViewKind kind, WebKitWebView* related) {
    m_kind = kind;
    m_content = make_content_manager();
    auto* settings = make_settings(m_app.options().developer_extras);
    if (related != nullptr) {
        m_view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                         "user-content-manager", m_content, "settings", settings, nullptr));
    } else {
        m_view =
            WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_app.context(kind),
                                         "user-content-manager", m_content, "settings", settings, nullptr));
    }
    g_object_unref(settings);
    g_object_ref_sink(m_view);
    const auto background = to_gdk(options().background);
    webkit_web_view_set_background_color(m_view, &background);
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    if (options().shell_handles_drops) {
        // Nothing dragged onto the window reaches the engine, which would otherwise load a dropped
        // link or file as a navigation.
        gtk_drag_dest_unset(GTK_WIDGET(m_view));
    }
    connect_view_signals();
}

void GtkWebviewWindow::drop_view() {
    if (m_view == nullptr) {
        return;
    }
    g_signal_handlers_disconnect_by_data(m_view, this);
    g_signal_handlers_disconnect_by_data(m_content, this);
    if (gtk_widget_get_parent(GTK_WIDGET(m_view)) == GTK_WIDGET(m_window)) {
        gtk_container_remove(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    }
    if (m_last_press != nullptr) {
        gdk_event_free(m_last_press);
        m_last_press = nullptr;
    }
    g_clear_object(&m_view);
    g_clear_object(&m_content);
    m_identify_pending = false;
}

void GtkWebviewWindow::switch_view(ViewKind kind) {
    if (!m_switches_views || kind == m_kind) {
        return;
    }
    const bool leaving_web = m_kind == ViewKind::web;
    // The old view's document goes with it, and events still waiting for it with it.
    drop_view();
    if (!leaving_web) {
        m_app.release_local_context();
    }
    page_changing();
    m_committed_uri.clear();
    m_restore_uri.clear();
    if (leaving_web) {
        // On the way back to the sign-in page nothing the server's pages stored stays behind.
        clear_website_data(m_app.context(ViewKind::web));
    }
    build_view(kind, nullptr);
    if (m_shown) {
        gtk_widget_show(GTK_WIDGET(m_view));
        // The keyboard goes where it went before: to the page.
        gtk_widget_grab_focus(GTK_WIDGET(m_view));
    }
}

bool GtkWebviewWindow::view_admits(const std::string& address) const {
    const bool local = is_local_asset_url(address);
    if (m_kind == ViewKind::local) {
        return local || address.starts_with("about:");
    }
    return !local;
}

bool GtkWebviewWindow::shows_local_page() const {
    return m_kind == ViewKind::local && is_local_asset_url(m_committed_uri);
}

void GtkWebviewWindow::show() {
    if (m_shown) {
        return;
    }
    m_shown = true;
    // Decoded only now, once the first page has been asked for: the engine starts its processes
    // meanwhile.
    if (auto* icon = m_app.window_icon()) {
        gtk_window_set_icon(m_window, icon);
    }
    gtk_widget_show_all(GTK_WIDGET(m_window));
}

std::string GtkWebviewWindow::url_impl() const {
    const char* uri = webkit_web_view_get_uri(m_view);
    return uri != nullptr ? uri : "";
}

result<> GtkWebviewWindow::navigate_impl(const std::string& address) {
    switch_view(kind_for(address));
    m_restore_uri.clear();
    m_requested_uri = address;
    m_requested_retried = false;
    navigation_requested();
    webkit_web_view_load_uri(m_view, address.c_str());
    return {};
}

result<> GtkWebviewWindow::reload_impl() {
    navigation_requested();
    if (!m_restore_uri.empty()) {
        // After the page's process ended, the engine may report the view as "about:blank" and its
        // reload brings the page back without the user scripts; loading the last committed address
        // anew does neither.
        const auto address = std::move(m_restore_uri);
        m_restore_uri.clear();
        webkit_web_view_load_uri(m_view, address.c_str());
        return {};
    }
    webkit_web_view_reload(m_view);
    return {};
}

result<> GtkWebviewWindow::unminimize_impl() {
    gtk_window_deiconify(m_window);
    return {};
}

result<> GtkWebviewWindow::set_focus_impl() {
    gtk_window_present(m_window);
    return {};
}

result<> GtkWebviewWindow::set_focus_with_token_impl(const std::string& activation_token) {
    // On a shown window GTK hands the token to the compositor's activation (Wayland) or takes the
    // start's time from it (X11), and presents the window with it.
    gtk_window_set_startup_id(m_window, activation_token.c_str());
    gtk_window_present(m_window);
    return {};
}

result<> GtkWebviewWindow::minimize_impl() {
    gtk_window_iconify(m_window);
    return {};
}

result<> GtkWebviewWindow::toggle_maximize_impl() {
    if (gtk_window_is_maximized(m_window) != FALSE) {
        gtk_window_unmaximize(m_window);
    } else {
        gtk_window_maximize(m_window);
    }
    return {};
}

bool GtkWebviewWindow::is_maximized_impl() const {
    return gtk_window_is_maximized(m_window) != FALSE;
}

result<> GtkWebviewWindow::start_dragging_impl() {
    // The bridge message carries no pointer event; the move starts from the last real press on the
    // web view (a zero timestamp is refused by some window systems).
    if (m_last_press == nullptr) {
        return fail(errc::refused, "no button press to start dragging from");
    }
    const auto& press = m_last_press->button;
    // The call comes a moment after the press. Once the button is up again it was a click: a move
    // started now would follow the pointer until the next click, which the window manager would
    // then take, the second click of a double click included.
    auto* surface = gtk_widget_get_window(GTK_WIDGET(m_window));
    if (surface != nullptr && press.button >= 1 && press.button <= 5) {
        auto* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(surface)));
        auto held = GdkModifierType{};
        gdk_window_get_device_position(surface, pointer, nullptr, nullptr, &held);
        if ((held & (GDK_BUTTON1_MASK << (press.button - 1))) == 0) {
            return {};
        }
    }
    gtk_window_begin_move_drag(m_window, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                               static_cast<gint>(press.y_root), press.time);
    return {};
}

void GtkWebviewWindow::remember_press(const GdkEventButton* event) {
    if (event->type != GDK_BUTTON_PRESS) {
        return;
    }
    if (m_last_press != nullptr) {
        gdk_event_free(m_last_press);
    }
    m_last_press = gdk_event_copy(reinterpret_cast<const GdkEvent*>(event));
}

result<> GtkWebviewWindow::emit_impl(const std::string& event, const dorvex::json& payload) {
    m_events.emit(event, payload);
    return {};
}

void GtkWebviewWindow::send_event(const std::string& event, const dorvex::json& payload) {
    const auto detail = event_envelope(event, payload);
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "detail", g_variant_new_string(detail.c_str()));
    webkit_web_view_call_async_javascript_function(m_view, emit_function().c_str(), -1,
                                                   g_variant_dict_end(&arguments), bridge_world, nullptr,
                                                   nullptr, nullptr, nullptr);
}

namespace {
struct Identify {
    GtkApp* app;
    std::string label;
    unsigned generation;
};
} // namespace

void GtkWebviewWindow::identify_page() {
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "token", g_variant_new_string(m_token.c_str()));
    // Events held for this page go once its bridge knows its window: the reply to this call comes
    // after the token is in place, and events sent after it run after it.
    webkit_web_view_call_async_javascript_function(
        m_view, identify_function, -1, g_variant_dict_end(&arguments), bridge_world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            const std::unique_ptr<Identify> held(static_cast<Identify*>(data));
            GError* error = nullptr;
            if (auto* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                                    res, &error)) {
                g_object_unref(value);
            }
            g_clear_error(&error);
            auto* window = static_cast<GtkWebviewWindow*>(held->app->find(held->label));
            if (window != nullptr && window->view() == WEBKIT_WEB_VIEW(source)) {
                window->page_identified(held->generation);
            }
        },
        new Identify{&m_app, label(), m_events.generation()});
}

void GtkWebviewWindow::identify_if_pending() {
    if (m_identify_pending) {
        m_identify_pending = false;
        identify_page();
    }
}

void GtkWebviewWindow::page_identified(unsigned generation) {
    m_events.document_identified(generation);
}

// The current document is gone (a new one committed, or the renderer ended).
void GtkWebviewWindow::page_changing() {
    m_events.document_changed();
}

void GtkWebviewWindow::navigation_requested() {
    m_events.navigation_started();
}

void GtkWebviewWindow::navigation_refused_at(const std::string& address) {
    // Frames' navigations are decided here too; only the shell's own request ends its watch.
    if (!m_requested_uri.empty() && address == m_requested_uri) {
        m_requested_uri.clear();
        navigation_lost();
    }
}

void GtkWebviewWindow::navigation_refused() {
    // A refused navigation leaves the current document, and its bridge, in place. The engine ends
    // its provisional load a little later, so the check waits for that.
    m_app.with_window_after_settling(label(), [](WebviewWindow& base) {
        auto& window = static_cast<GtkWebviewWindow&>(base);
        if (webkit_web_view_is_loading(window.view()) == FALSE) {
            window.m_events.navigation_ended();
        }
    });
}

} // namespace dorvex::runtime::gtk
