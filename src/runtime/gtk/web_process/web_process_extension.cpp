// Loaded by each of the engine's web processes at its start. A process that the UI process starts
// does not keep the UI process's "not dumpable" flag across its exec: the web process, which holds
// the page and what is typed into it, sets it again for itself when the UI process asks, so that
// other processes of the user can neither attach to it nor read its memory.

#include <glib.h>
#include <sys/prctl.h>
#include <webkit2/webkit-web-extension.h>

extern "C" G_MODULE_EXPORT void
webkit_web_extension_initialize_with_user_data(WebKitWebExtension* /*extension*/, const GVariant* data) {
    if (data != nullptr &&
        g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_BOOLEAN) != FALSE &&
        g_variant_get_boolean(const_cast<GVariant*>(data)) != FALSE) {
        (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
}
