#pragma once

// The engine contexts the windows' views live in. The shell's own local page and the web pages
// (the server's, and whatever they frame) never share a context: each context has its own web
// processes and its own website data, so a renderer taken over through web content is not the one
// that shows the sign-in page next, and web content cannot reach the local origin at all (only the
// local context serves it). Neither keeps anything on disk.

#include <string>
#include <webkit2/webkit2.h>

namespace dorvex::runtime::gtk {

class GtkApp;

// Which context a view belongs to.
enum class ViewKind { local, web };

// Whether this machine can run the engine's bubblewrap sandbox: the launcher is there and can make
// the namespaces it needs. Checked once per process by starting bwrap (a few ms), on a thread of its
// own from start_sandbox_probe(), or else from the first call; the answer waits for that check.
[[nodiscard]] bool engine_sandbox_available();

// Starts that check now, without waiting for it (the app does so before the display is opened).
void start_sandbox_probe();

// A context with in-memory website data only, no stored credentials, downloads refused and, where
// the machine allows, the engine's sandbox on. The local one serves the embedded files of `app`
// under the asset origin; the web one does not know that scheme.
[[nodiscard]] WebKitWebContext* make_engine_context(GtkApp& app, ViewKind kind);

// Drops every piece of website data the context holds (storage, caches, service workers, cookies,
// HSTS), as when the user goes back to the sign-in page.
void clear_website_data(WebKitWebContext* context);

} // namespace dorvex::runtime::gtk
