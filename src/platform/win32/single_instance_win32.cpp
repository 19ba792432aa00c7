#include "platform/single_instance.hpp"

#include "base/json.hpp"
#include "platform/hand_over_message.hpp"
#include "win32_security.hpp"
#include "win32_text.hpp"

#include <chrono>
#include <optional>
#include <thread>
#include <windows.h>

namespace dorvex::platform {
namespace {

using win32::unique_handle;

constexpr DWORD reply_timeout_ms = 5000;

// The pipe's name holds the session and the user: pipe names are seen by every session, while the
// mutex lives in the session's own namespace ("Local\").
result<std::wstring> pipe_name(std::wstring_view identifier) {
    auto user = win32::current_user_sid_text();
    if (!user) {
        return std::unexpected(user.error());
    }
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return L"\\\\.\\pipe\\" + std::wstring(identifier) + L"-" + std::to_wstring(session) + L"-" + *user;
}

// The outcome of one overlapped read or write: the system's code and the bytes moved.
struct io_outcome {
    DWORD code = ERROR_SUCCESS;
    DWORD count = 0;
};

// Completes an overlapped operation that `started` (ReadFile or WriteFile's answer) began. Waits at
// most `timeout_ms`, and not at all once `stop` is set; an operation that did not finish is cancelled.
std::optional<io_outcome> complete(HANDLE pipe, OVERLAPPED& pending, BOOL started, HANDLE stop,
                                   DWORD timeout_ms) {
    if (started == FALSE) {
        const DWORD code = GetLastError();
        if (code != ERROR_IO_PENDING && code != ERROR_MORE_DATA) {
            return std::nullopt;
        }
    }
    const HANDLE waits[2] = {pending.hEvent, stop};
    if (WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, timeout_ms) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &pending);
        DWORD ignored = 0;
        GetOverlappedResult(pipe, &pending, &ignored, TRUE);
        return std::nullopt;
    }
    io_outcome out;
    if (GetOverlappedResult(pipe, &pending, &out.count, FALSE) == FALSE) {
        out.code = GetLastError();
    }
    return out;
}

// Reads one message of at most max_hand_over_message bytes.
std::optional<std::string> read_message(HANDLE pipe, HANDLE stop, DWORD timeout_ms) {
    std::string message;
    unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    for (;;) {
        char chunk[4096];
        OVERLAPPED pending{};
        pending.hEvent = event.get();
        ResetEvent(event.get());
        const BOOL started = ReadFile(pipe, chunk, sizeof(chunk), nullptr, &pending);
        const auto outcome = complete(pipe, pending, started, stop, timeout_ms);
        if (!outcome || (outcome->code != ERROR_SUCCESS && outcome->code != ERROR_MORE_DATA)) {
            return std::nullopt;
        }
        message.append(chunk, outcome->count);
        if (message.size() > max_hand_over_message) {
            return std::nullopt;
        }
        if (outcome->code == ERROR_SUCCESS) {
            return message;
        }
    }
}

bool write_message(HANDLE pipe, std::string_view text, HANDLE stop) {
    unique_handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED pending{};
    pending.hEvent = event.get();
    const BOOL started = WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), nullptr, &pending);
    const auto outcome = complete(pipe, pending, started, stop, reply_timeout_ms);
    return outcome && outcome->code == ERROR_SUCCESS && outcome->count == text.size();
}

class Win32SingleInstance final : public SingleInstance {
public:
    Win32SingleInstance(unique_handle mutex, unique_handle pipe, hand_over_handler handler)
        : m_mutex(std::move(mutex)), m_pipe(std::move(pipe)), m_handler(std::move(handler)),
          m_stop(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        m_thread = std::thread([this] { serve(); });
    }

    ~Win32SingleInstance() override {
        SetEvent(m_stop.get());
        if (m_thread.joinable()) {
            m_thread.join();
        }
        // Closing the mutex's last handle lets a later start be the first instance again.
    }

private:
    void serve() {
        unique_handle connected(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        while (WaitForSingleObject(m_stop.get(), 0) != WAIT_OBJECT_0) {
            OVERLAPPED pending{};
            pending.hEvent = connected.get();
            ResetEvent(connected.get());
            // A client that connected between the pipe's creation and this call is reported at once.
            const BOOL started = ConnectNamedPipe(m_pipe.get(), &pending);
            bool ready = started == FALSE && GetLastError() == ERROR_PIPE_CONNECTED;
            if (!ready) {
                const auto outcome = complete(m_pipe.get(), pending, started, m_stop.get(), INFINITE);
                ready = outcome && outcome->code == ERROR_SUCCESS;
            }
            if (ready) {
                take_hand_over();
            }
            // The same pipe instance serves the next start: the name is never free for someone else.
            DisconnectNamedPipe(m_pipe.get());
        }
    }

    void take_hand_over() {
        // The pipe admits only this user, but the peer is checked anyway: same user, same session.
        ULONG client = 0;
        if (GetNamedPipeClientProcessId(m_pipe.get(), &client) == FALSE ||
            !win32::is_same_user_and_session(client)) {
            return;
        }
        auto text = read_message(m_pipe.get(), m_stop.get(), 2000);
        if (!text) {
            return;
        }
        HandOver received = parse_hand_over(*text);
        (void)write_message(m_pipe.get(), "ok", m_stop.get());
        FlushFileBuffers(m_pipe.get());
        if (m_handler) {
            try {
                m_handler(std::move(received));
            } catch (...) {
            }
        }
    }

    unique_handle m_mutex;
    unique_handle m_pipe;
    hand_over_handler m_handler;
    unique_handle m_stop;
    std::thread m_thread;
};

// Hands over to the running instance; retries for a while, as it may still be starting to listen.
result<> hand_over(const std::wstring& name, const HandOver& self) {
    json message;
    message["args"] = self.args;
    message["cwd"] = self.cwd;
    const auto text = message.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > max_hand_over_message) {
        return fail(errc::invalid_argument, "hand-over too long");
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Identification only: the running instance may learn who we are but never act as us.
        unique_handle pipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                       nullptr));
        if (!pipe) {
            const DWORD code = GetLastError();
            if (code == ERROR_PIPE_BUSY) {
                WaitNamedPipeW(name.c_str(), 100);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            continue;
        }
        // Our arguments and working folder go only to an instance of this user in this session.
        ULONG server = 0;
        if (GetNamedPipeServerProcessId(pipe.get(), &server) == FALSE ||
            !win32::is_same_user_and_session(server)) {
            return fail(errc::refused, "the instance pipe is served by another user or session");
        }
        // The running instance brings its window to the front when it takes the hand-over; the
        // system lets it take the foreground only because this start, the one the user just made,
        // hands that right on.
        AllowSetForegroundWindow(server);
        DWORD mode = PIPE_READMODE_MESSAGE;
        SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr);
        if (!write_message(pipe.get(), text, nullptr)) {
            return fail(errc::io, "hand-over not sent");
        }
        // Wait until the running instance has taken the hand-over.
        (void)read_message(pipe.get(), nullptr, reply_timeout_ms);
        return {};
    }
    return fail(errc::network, "the running instance does not answer");
}

} // namespace

result<std::unique_ptr<SingleInstance>>
SingleInstance::start(std::string_view identifier, const HandOver& self, hand_over_handler on_hand_over) {
    auto wide = win32::widen(identifier);
    if (!wide || wide->empty() || wide->find_first_of(L"\\/") != std::wstring::npos) {
        return fail(errc::invalid_argument, "the instance identifier is not a plain name");
    }
    auto name = pipe_name(*wide);
    if (!name) {
        return std::unexpected(name.error());
    }
    // The mutex is what the installer waits on before it replaces the program's files.
    const std::wstring mutex_name = L"Local\\" + *wide;
    unique_handle mutex(CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
    if (!mutex) {
        return std::unexpected(win32::last_error(errc::io, "cannot create the instance mutex"));
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another instance runs. Whether or not it could be told, this start ends here, unless what
        // answers is not ours at all: that must be seen, not taken for a running instance.
        if (auto told = hand_over(*name, self); !told && told.error().code == errc::refused) {
            return std::unexpected(told.error());
        }
        return std::unique_ptr<SingleInstance>();
    }
    // The one pipe instance is made here and kept while we run, so that a later start always finds
    // it, and a pipe of that name made by someone else first fails this start.
    auto pipe = win32::create_private_pipe(*name);
    if (!pipe) {
        return std::unexpected(pipe.error());
    }
    return std::unique_ptr<SingleInstance>(
        new Win32SingleInstance(std::move(mutex), std::move(*pipe), std::move(on_hand_over)));
}

} // namespace dorvex::platform
