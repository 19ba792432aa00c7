#include "engine_string.hpp"

#include "win32_text.hpp"

#include <objbase.h>

namespace dorvex::runtime::win32 {

std::string take_engine_string(LPWSTR text) {
    if (text == nullptr) {
        return {};
    }
    auto out = platform::win32::narrow(text);
    CoTaskMemFree(text);
    return out;
}

} // namespace dorvex::runtime::win32
