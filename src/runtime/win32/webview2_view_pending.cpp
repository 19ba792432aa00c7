#include "runtime/win32/webview2_app.hpp"

namespace dorvex::runtime::win32 {

// The engine's view is not part of this build yet: with a runtime installed, start-up ends here with
// the engine's failure, after the checks for a missing loader or runtime have passed.
result<std::unique_ptr<App>> make_webview2_app(SystemAppOptions /*options*/, Webview2Engine /*engine*/) {
    return fail(errc::unsupported, "this build has no WebView2 view yet");
}

} // namespace dorvex::runtime::win32
