#include "environment_options.hpp"

#include "win32_text.hpp"

#include <atomic>
#include <objbase.h>
#include <string>
#include <vector>

#ifndef DORVEX_WEBVIEW2_TARGET_VERSION
#error "the build passes the SDK's target browser version"
#endif

// COM interfaces have no virtual destructors by design: objects go through Release.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace dorvex::runtime::win32 {
namespace {

HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*out == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
    return S_OK;
}

class SchemeRegistration final : public ICoreWebView2CustomSchemeRegistration {
public:
    SchemeRegistration() = default;
    SchemeRegistration(const SchemeRegistration&) = delete;
    SchemeRegistration& operator=(const SchemeRegistration&) = delete;
    virtual ~SchemeRegistration() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2CustomSchemeRegistration)) {
            *out = static_cast<ICoreWebView2CustomSchemeRegistration*>(this);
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
    HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* name) override {
        return copy_out(platform::win32::widen_lossy(asset_scheme), name);
    }
    HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* value) override { return give(value, TRUE); }
    HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
        if (count == nullptr || origins == nullptr) {
            return E_POINTER;
        }
        *origins = static_cast<LPWSTR*>(CoTaskMemAlloc(sizeof(LPWSTR)));
        if (*origins == nullptr) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = copy_out(platform::win32::widen_lossy(asset_origin), *origins);
        if (FAILED(hr)) {
            CoTaskMemFree(static_cast<void*>(*origins));
            *origins = nullptr;
            return hr;
        }
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32, LPCWSTR*) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* value) override { return give(value, TRUE); }
    HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL) override { return E_ACCESSDENIED; }

private:
    static HRESULT give(BOOL* out, BOOL value) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = value;
        return S_OK;
    }
    std::atomic<ULONG> m_references{1};
};

class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions,
                                 public ICoreWebView2EnvironmentOptions4 {
public:
    EnvironmentOptions() { m_scheme.Attach(new SchemeRegistration); }
    EnvironmentOptions(const EnvironmentOptions&) = delete;
    EnvironmentOptions& operator=(const EnvironmentOptions&) = delete;
    virtual ~EnvironmentOptions() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
            *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
        } else if (IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions4)) {
            *out = static_cast<ICoreWebView2EnvironmentOptions4*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return copy_out(L"", value);
    }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(L"", value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return copy_out(DORVEX_WEBVIEW2_TARGET_VERSION, value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* value) override {
        if (value == nullptr) {
            return E_POINTER;
        }
        // The server signs users in itself; the system account is never offered to it.
        *value = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
        return E_ACCESSDENIED;
    }
    HRESULT STDMETHODCALLTYPE
    GetCustomSchemeRegistrations(UINT32* count, ICoreWebView2CustomSchemeRegistration*** out) override {
        if (count == nullptr || out == nullptr) {
            return E_POINTER;
        }
        *out = static_cast<ICoreWebView2CustomSchemeRegistration**>(
            CoTaskMemAlloc(sizeof(ICoreWebView2CustomSchemeRegistration*)));
        if (*out == nullptr) {
            return E_OUTOFMEMORY;
        }
        m_scheme->AddRef();
        (*out)[0] = m_scheme.Get();
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(UINT32,
                                                           ICoreWebView2CustomSchemeRegistration**) override {
        return E_ACCESSDENIED;
    }

private:
    ComPtr<ICoreWebView2CustomSchemeRegistration> m_scheme;
    std::atomic<ULONG> m_references{1};
};

} // namespace

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
    ComPtr<ICoreWebView2EnvironmentOptions> options;
    options.Attach(new EnvironmentOptions);
    return options;
}

} // namespace dorvex::runtime::win32
