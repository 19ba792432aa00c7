/*
 * Checks the two decisions behind page recovery as plain functions, with no window or real clock.
 * One says whether a load result counts as a failed page, from the web error or the HTTP status;
 * the other says whether an ended renderer is reloaded, recovered or ignored, from the times
 * passed in.
 */
#include "shell/windows/page_recovery.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

using namespace std::chrono_literals;
using runtime::LoadFailure;
using runtime::RendererExit;
using runtime::WebError;

TEST(PageFailure, ListedWebErrorsOrServerErrorStatus) {
    for (int kind = 0; kind <= static_cast<int>(WebError::unexpected_error); ++kind) {
        // Goes by the numeric values of the enum, so reordering it would break this check. Status
        // 0 leaves the decision to the web error alone.
        const bool listed = kind == 1 || kind == 2 || (kind >= 4 && kind <= 13);
        EXPECT_EQ(is_page_failure({static_cast<WebError>(kind), 0}), listed) << "web error " << kind;
    }
    struct Case {
        int status;
        bool failure;
    };
    for (const auto& c :
         {Case{404, false}, Case{499, false}, Case{500, true}, Case{502, true}, Case{0, false}}) {
        EXPECT_EQ(is_page_failure({WebError::unknown, c.status}), c.failure) << "status " << c.status;
    }
    // Either reason is enough: a cancelled load is no failure by itself, but the 503 makes it one.
    EXPECT_TRUE(is_page_failure({WebError::operation_canceled, 503}));
}

TEST(CrashDecision, ReloadsOncePerMinute) {
    const std::chrono::steady_clock::time_point t0{std::chrono::hours(1)};
    struct Case {
        const char* what;
        RendererExit kind;
        std::optional<std::chrono::steady_clock::time_point> last;
        std::chrono::steady_clock::time_point now;
        CrashAction expected;
    };
    // The minute is inclusive: 59.9 s recovers, 60 s reloads. A last crash later than now gives -1
    // s, which is under a minute and so recovers.
    const Case cases[] = {
        {"first crash", RendererExit::crashed, std::nullopt, t0, CrashAction::reload},
        {"again after 30 s", RendererExit::crashed, t0, t0 + 30s, CrashAction::recover},
        {"again after 59.9 s", RendererExit::memory_limit, t0, t0 + 59900ms, CrashAction::recover},
        {"again after 60 s", RendererExit::crashed, t0, t0 + 60s, CrashAction::reload},
        {"again after 90 s", RendererExit::killed, t0, t0 + 90s, CrashAction::reload},
        {"a remembered time in the future", RendererExit::crashed, t0, t0 - 1s, CrashAction::recover},
        {"not an ended renderer", RendererExit::other, t0, t0 + 1s, CrashAction::ignore},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(crash_decision(c.kind, c.last, c.now), c.expected) << c.what;
    }
}

} // namespace
} // namespace dorvex::shell
