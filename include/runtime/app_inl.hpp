#pragma once

// Template parts of App that carry work to the window thread.

#include <future>
#include <type_traits>

namespace dorvex::runtime {

template <class F> auto App::on_window_thread(F&& work) -> result<std::invoke_result_t<F>> {
    using value = std::invoke_result_t<F>;
    if (m_executor->on_window_thread()) {
        if constexpr (std::is_void_v<value>) {
            work();
            return {};
        } else {
            return work();
        }
    }
    auto promise = std::make_shared<std::promise<value>>();
    auto future = promise->get_future();
    m_executor->post([promise = std::move(promise), work = std::forward<F>(work)]() mutable {
        if constexpr (std::is_void_v<value>) {
            work();
            promise->set_value();
        } else {
            promise->set_value(work());
        }
    });
    // A post that never runs (the loop has ended) destroys the callable and with it the promise; the
    // wait below then ends with a broken promise instead of hanging.
    try {
        if constexpr (std::is_void_v<value>) {
            future.get();
            return {};
        } else {
            return future.get();
        }
    } catch (const std::future_error&) {
        return fail(errc::gone, "the window thread has stopped");
    }
}

} // namespace dorvex::runtime
