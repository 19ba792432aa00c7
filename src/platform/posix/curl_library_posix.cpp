#include "curl_library.hpp"

#include <malloc.h>

namespace dorvex::platform {

std::size_t allocated_size(void* block) noexcept {
    return malloc_usable_size(block);
}

} // namespace dorvex::platform
