// An installer that starts and then fails, for the update round trip: announced and signed like a
// real one, it waits as the real one does until the program has ended (its instance mutex is gone,
// at most a minute), appends its arguments on one line to the file DORVEX_FAILING_INSTALLER_LOG
// names, and exits with status 3 without installing anything or starting the program again.

#include <fstream>
#include <windows.h>

int main() {
    for (int i = 0; i < 600; ++i) {
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\com.dorvex.shell");
        if (mutex == nullptr) {
            break;
        }
        CloseHandle(mutex);
        Sleep(100);
    }
    if (const wchar_t* log = _wgetenv(L"DORVEX_FAILING_INSTALLER_LOG"); log != nullptr) {
        std::wofstream out{log, std::ios::app};
        out << GetCommandLineW() << L'\n';
    }
    return 3;
}
