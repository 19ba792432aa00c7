#pragma once

// The native dialogs of the Windows backend, as units it calls. Both block the calling thread until
// the user answers, so the backend runs them on a thread of their own (the question) or on the pool
// for blocking work (the save dialog), never on the window thread.

#include "runtime/dialogs.hpp"

#include <windows.h>

namespace dorvex::runtime::win32 {

// MessageBoxW with Yes and No, the warning icon and No as the default button, owned by `owner` (no
// owner when null) and titled with the question's title. A box that cannot be shown answers No, so
// that nothing is lost because a question failed.
[[nodiscard]] YesNoAnswer ask_yes_no(HWND owner, const YesNoQuestion& question);

// IFileSaveDialog, modal to `owner`: the suggested name in the name box, the filters as the file
// types (the first chosen), the default extension appended to a name typed without one, and the
// system's prompt before an existing file is replaced. COM is initialised apartment-threaded for
// the call and released afterwards. Nothing when the user cancels or the dialog fails.
[[nodiscard]] SaveDialogResult ask_save_path(HWND owner, const SaveDialogOptions& options);

} // namespace dorvex::runtime::win32
