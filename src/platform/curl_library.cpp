#include "curl_library.hpp"

#include "base/secret.hpp"

#include <cstdlib>
#include <cstring>
#include <curl/curl.h>

namespace dorvex::platform {
namespace {

// Blocks come from malloc itself, so that memory libcurl took before it was started (its URL parser
// needs no start) may be freed here, and the other way round.
extern "C" void* wiping_malloc(size_t size) {
    return std::malloc(size);
}

extern "C" void wiping_free(void* block) {
    if (block != nullptr) {
        wipe_bytes(block, allocated_size(block));
        std::free(block);
    }
}

// A block that grows is copied here rather than by realloc, which would leave the old bytes behind.
extern "C" void* wiping_realloc(void* block, size_t size) {
    if (block == nullptr) {
        return wiping_malloc(size);
    }
    const std::size_t held = allocated_size(block);
    if (size != 0 && size <= held) {
        return block;
    }
    void* grown = wiping_malloc(size == 0 ? 1 : size);
    if (grown == nullptr) {
        return nullptr; // the old block stays, as realloc leaves it
    }
    std::memcpy(grown, block, held < size ? held : size);
    wiping_free(block);
    return grown;
}

extern "C" char* wiping_strdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(wiping_malloc(size));
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return copy;
}

extern "C" void* wiping_calloc(size_t count, size_t size) {
    return std::calloc(count, size);
}

} // namespace

bool curl_library_ready() {
    static const bool ok = curl_global_init_mem(CURL_GLOBAL_DEFAULT, wiping_malloc, wiping_free,
                                                wiping_realloc, wiping_strdup, wiping_calloc) == CURLE_OK;
    return ok;
}

} // namespace dorvex::platform
