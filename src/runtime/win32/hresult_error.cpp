#include "hresult_error.hpp"

#include <cstdio>
#include <string>

namespace dorvex::runtime::win32 {
namespace {

struct Kind {
    HRESULT hr;
    errc code;
};

const Kind kinds[] = {
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), errc::not_found},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), errc::not_found},
    {HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), errc::not_found},
    {HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND), errc::not_found},
    {HRESULT_FROM_WIN32(ERROR_NOT_FOUND), errc::not_found},
    {E_ACCESSDENIED, errc::refused},
    {HRESULT_FROM_WIN32(ERROR_TIMEOUT), errc::timeout},
    {HRESULT_FROM_WIN32(WAIT_TIMEOUT), errc::timeout},
    {E_INVALIDARG, errc::invalid_argument},
    {E_POINTER, errc::invalid_argument},
    {E_NOTIMPL, errc::unsupported},
    {E_NOINTERFACE, errc::unsupported},
    {E_ABORT, errc::gone},
    {HRESULT_FROM_WIN32(ERROR_INVALID_STATE), errc::gone},
};

errc kind_of(HRESULT hr) {
    for (const auto& kind : kinds) {
        if (kind.hr == hr) {
            return kind.code;
        }
    }
    return errc::unknown;
}

} // namespace

error hresult_error(HRESULT hr, std::string_view doing) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return error{kind_of(hr), std::string(doing) + " failed (" + code + ")"};
}

result<> check(HRESULT hr, std::string_view doing) {
    if (SUCCEEDED(hr)) {
        return {};
    }
    return std::unexpected(hresult_error(hr, doing));
}

} // namespace dorvex::runtime::win32
