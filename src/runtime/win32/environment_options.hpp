#pragma once

#include "webview2_backend.hpp"

namespace dorvex::runtime::win32 {

// The options the environment is created with: the SDK's target browser version, and the local
// asset scheme registered as a secure scheme with an authority whose pages only the local origin
// itself may request.
[[nodiscard]] ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

} // namespace dorvex::runtime::win32
