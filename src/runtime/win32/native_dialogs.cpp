#include "runtime/win32/native_dialogs.hpp"

#include "platform/paths.hpp"
#include "win32_text.hpp"

#include <memory>
#include <shobjidl.h>
#include <string>
#include <vector>

namespace dorvex::runtime::win32 {
namespace {

// The dialogs' texts: ill-formed bytes become U+FFFD, so a question is never lost to a bad character.
std::wstring wide(std::string_view text) {
    return platform::win32::widen_lossy(text);
}

// COM for the calling thread, released only when this call initialised it (S_OK or S_FALSE).
class ComApartment {
public:
    ComApartment() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT m_result;
};

template <class T> struct ComReleaser {
    void operator()(T* object) const {
        if (object != nullptr) {
            object->Release();
        }
    }
};
template <class T> using com_ptr = std::unique_ptr<T, ComReleaser<T>>;

} // namespace

YesNoAnswer ask_yes_no(HWND owner, const YesNoQuestion& question) {
    const std::wstring text = wide(question.message);
    const std::wstring caption = wide(question.title);
    const int answer =
        MessageBoxW(owner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    return answer == IDYES ? YesNoAnswer::yes : YesNoAnswer::no;
}

SaveDialogResult ask_save_path(HWND owner, const SaveDialogOptions& options) {
    ComApartment apartment;
    IFileSaveDialog* raw = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                                reinterpret_cast<void**>(&raw)))) {
        return std::nullopt;
    }
    com_ptr<IFileSaveDialog> dialog(raw);

    FILEOPENDIALOGOPTIONS flags = 0;
    dialog->GetOptions(&flags);
    dialog->SetOptions(flags | FOS_OVERWRITEPROMPT | FOS_NOCHANGEDIR | FOS_PATHMUSTEXIST |
                       FOS_FORCEFILESYSTEM);

    // The filter texts must outlive the array of filter entries handed to SetFileTypes.
    std::vector<std::pair<std::wstring, std::wstring>> texts;
    for (const auto& filter : options.filters) {
        std::string patterns;
        for (const auto& pattern : filter.patterns) {
            patterns += (patterns.empty() ? "" : ";") + pattern;
        }
        texts.emplace_back(wide(filter.name), wide(patterns));
    }
    std::vector<COMDLG_FILTERSPEC> specs;
    for (const auto& [name, patterns] : texts) {
        specs.push_back({name.c_str(), patterns.c_str()});
    }
    if (!specs.empty()) {
        dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data());
        dialog->SetFileTypeIndex(1);
    }
    if (!options.default_extension.empty()) {
        dialog->SetDefaultExtension(wide(options.default_extension).c_str());
    }
    dialog->SetFileName(wide(options.suggested_name).c_str());

    if (FAILED(dialog->Show(owner))) {
        return std::nullopt; // cancelled, or the dialog could not be shown
    }
    IShellItem* item_raw = nullptr;
    if (FAILED(dialog->GetResult(&item_raw)) || item_raw == nullptr) {
        return std::nullopt;
    }
    com_ptr<IShellItem> item(item_raw);
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) {
        return std::nullopt;
    }
    // Paths leave the system's UTF-16 through the platform's one conversion.
    std::string chosen = platform::path_to_utf8(std::filesystem::path(path));
    CoTaskMemFree(path);
    return chosen;
}

} // namespace dorvex::runtime::win32
