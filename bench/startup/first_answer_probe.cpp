// Preloaded into the program under measurement: notes the moment the program first hands an answer
// to a page's bridge call back to the engine, as CLOCK_MONOTONIC nanoseconds in the file named by
// DORVEX_BENCH_MARK_FILE, and passes every call on unchanged. Dorvex and the floor both answer
// through this engine function, so one probe times both the same way.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

struct _WebKitScriptMessageReply;
struct _JSCValue;

namespace {

std::atomic<bool> g_marked{false};

void mark() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (g_marked.exchange(true)) {
        return;
    }
    const char* file = std::getenv("DORVEX_BENCH_MARK_FILE");
    if (file == nullptr) {
        return;
    }
    char line[32];
    const int length = std::snprintf(line, sizeof line, "%lld\n",
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)write(fd, line, static_cast<size_t>(length));
        close(fd);
    }
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
webkit_script_message_reply_return_value(_WebKitScriptMessageReply* reply, _JSCValue* value) {
    using Real = void (*)(_WebKitScriptMessageReply*, _JSCValue*);
    static const auto real =
        reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_script_message_reply_return_value"));
    mark();
    if (real != nullptr) {
        real(reply, value);
    }
}
