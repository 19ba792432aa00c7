#pragma once

// The engine's completion and event handlers are COM objects with one Invoke method. Callback turns
// a callable into such an object; nothing thrown inside the callable reaches the engine.

#include "runtime/dropped_error.hpp"

#include <atomic>
#include <functional>
#include <unknwn.h>
#include <utility>

// COM interfaces have no virtual destructors by design: objects go through Release.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dorvex::runtime::win32 {

template <class I, class Method = decltype(&I::Invoke)> class Callback;

template <class I, class Owner, class... Args>
class Callback<I, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public I {
public:
    using function = std::function<HRESULT(Args...)>;

    Callback(const IID& iid, function invoke, const char* place)
        : m_iid(iid), m_invoke(std::move(invoke)), m_place(place) {}
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;
    virtual ~Callback() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, m_iid)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
        try {
            return m_invoke ? m_invoke(args...) : S_OK;
        } catch (...) {
            report_dropped_error(m_place);
            return S_OK;
        }
    }

private:
    const IID& m_iid;
    function m_invoke;
    const char* m_place;
    std::atomic<ULONG> m_references{1};
};

// A new handler object holding one reference, which the caller owns (adopt it into a ComPtr with
// Attach, or let the engine take its own and release this one).
template <class I, class F> I* make_callback(const IID& iid, const char* place, F&& invoke) {
    return new Callback<I>(iid, typename Callback<I>::function(std::forward<F>(invoke)), place);
}

} // namespace dorvex::runtime::win32
