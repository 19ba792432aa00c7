#pragma once

#include "base/result.hpp"

#include <string_view>
#include <windows.h>

namespace dorvex::runtime::win32 {

// The one place where a failed HRESULT becomes the runtime's error: the kind follows the code
// (a missing file or engine is not_found, a refusal is refused, a timeout is timeout, ...) and the
// message names what was being done and the code in hex, never anything the page or the engine said.
[[nodiscard]] error hresult_error(HRESULT hr, std::string_view doing);

// The same as a result: success for S_OK and other success codes.
[[nodiscard]] result<> check(HRESULT hr, std::string_view doing);

} // namespace dorvex::runtime::win32
