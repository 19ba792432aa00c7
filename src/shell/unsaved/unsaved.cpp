#include "shell/unsaved/unsaved.hpp"

namespace dorvex::shell {

void Unsaved::forget_webview(const std::string& /*label*/) {}

} // namespace dorvex::shell
