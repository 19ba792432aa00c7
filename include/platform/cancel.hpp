#pragma once

#include <atomic>

namespace dorvex::platform {

// A one-way switch that long-running system work (HTTP transfers above all) checks while it waits.
// Once cancelled it stays cancelled. Thread: any.
class CancelToken {
public:
    void cancel() noexcept { m_cancelled.store(true, std::memory_order_relaxed); }
    [[nodiscard]] bool cancelled() const noexcept { return m_cancelled.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> m_cancelled{false};
};

// The program's own token, cancelled by the one path that ends the program once its last window is
// gone: every HTTP request honours it unless given a token of its own, so that no task keeps an
// invisible process alive.
[[nodiscard]] inline CancelToken& program_cancel() noexcept {
    static CancelToken token;
    return token;
}

} // namespace dorvex::platform
