#include "runtime/dropped_error.hpp"

#include <cstdio>
#include <exception>
#include <new>

namespace dorvex::runtime {

void report_dropped_error(std::string_view where) noexcept {
    const char* kind = nullptr;
    try {
        if (auto current = std::current_exception()) {
            std::rethrow_exception(current);
        }
    } catch (const std::bad_alloc&) {
        kind = "no memory";
    } catch (...) {
        kind = "an unexpected error";
    }
    if (kind == nullptr) {
        kind = "an unexpected error"; // called outside a catch block
    }
    std::fprintf(stderr, "dorvex: %.*s failed (%s); the failure was dropped there\n",
                 static_cast<int>(where.size()), where.data(), kind);
}

} // namespace dorvex::runtime
