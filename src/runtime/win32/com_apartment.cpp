#include "com_apartment.hpp"

#include "hresult_error.hpp"

#include <objbase.h>

namespace dorvex::runtime::win32 {

result<ComApartment> ComApartment::enter() {
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(hr)) {
        return std::unexpected(hresult_error(hr, "entering a single-threaded COM apartment"));
    }
    // S_OK and S_FALSE both count the thread in once more; each is matched by one CoUninitialize.
    return ComApartment(true);
}

ComApartment::~ComApartment() {
    if (m_entered) {
        CoUninitialize();
    }
}

} // namespace dorvex::runtime::win32
