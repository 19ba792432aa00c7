#pragma once

#include "runtime/capability.hpp"

#include <string>

namespace dorvex::shell {

// The local capability: what the sign-in page in "main" may call.
[[nodiscard]] runtime::Capability local_capability();

// What the server's pages at `origin` may call in "main".
[[nodiscard]] runtime::Capability server_capability(const std::string& origin);

// What the server's pages at `origin` may call in the element library window.
[[nodiscard]] runtime::Capability server_elements_capability(const std::string& origin);

} // namespace dorvex::shell
