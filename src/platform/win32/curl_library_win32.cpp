#include "curl_library.hpp"

#include <malloc.h>

namespace dorvex::platform {

std::size_t allocated_size(void* block) noexcept {
    return _msize(block);
}

} // namespace dorvex::platform
