#pragma once

#include <string>

namespace dorvex::shell {

// The registry of unsaved work that pages report, and the close question under way.
// FIXME: only the part the navigation handlers need is here so far; the close guard fills it in.
class Unsaved {
public:
    // Forgets what the page of this web view reported and a close question pending for it.
    void forget_webview(const std::string& label);
};

} // namespace dorvex::shell
