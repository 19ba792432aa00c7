// A WebView2Loader.dll for tests: the loader's two entry points over the engine's double, so that the
// real Dorvex.exe runs under wine, where no WebView2 Runtime exists. Never packed by a release.
//
// The engine it stands for loads the program's own pages: a navigation to the local scheme asks the
// program's WebResourceRequested handler for the document (and for the scripts, style sheets and
// pictures the document names), commits it when the answer is 200 and then reports the glue as there, as
// the page's glue does. Addresses of other schemes fail as unreachable.
//
// Test hooks, read once when the program first calls the loader:
//   DORVEX_ENGINE_DOUBLE_LOG     file the double appends one JSON line per event to: "loaded" (the
//                                process's arguments), "navigate", "served", "committed",
//                                "answer" and "event" (what the program posted to the page),
//                                "update" (each new phase of shell_update_state), "shell_execute"
//                                (every ShellExecuteExW of the program, with verb, file and
//                                parameters), "close" and "exit". Every line has "pid".
//   DORVEX_ENGINE_DOUBLE_SCRIPT  file of steps, one a line, run in order once the first local page
//                                has committed:
//                                  call <command> [<arguments as JSON>]   a bridge call from the page
//                                  wait-update-idle   asks shell_update_state every 200 ms until it
//                                                     reports "none"
//                                  close              closes the main window (WM_CLOSE)
//                                and one directive that applies from the start:
//                                  refuse-elevation   the program's ShellExecuteExW fails with
//                                                     ERROR_CANCELLED, as when the user refuses the
//                                                     elevation prompt (which wine never shows)

#include "../fake_engine.hpp"
#include "base/json.hpp"

#include <cstring>
#include <fstream>
#include <shellapi.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace dorvex::webview2_double;
using dorvex::json;

std::wstring environment(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) {
        return {};
    }
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

std::wstring g_log_path;

void log_event(json line) {
    if (g_log_path.empty()) {
        return;
    }
    line["pid"] = GetCurrentProcessId();
    const std::string text = line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
    // Opened and closed for each line: the program and the next version append to the same file,
    // and a line is on disk even when the process is ended.
    HANDLE file = CreateFileW(g_log_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    (void)WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// --- the program's installer start, watched ---

using ShellExecuteFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
ShellExecuteFunction g_real_shell_execute = nullptr;
bool g_refuse_elevation = false;

BOOL WINAPI watched_shell_execute(SHELLEXECUTEINFOW* info) {
    auto text = [](const wchar_t* value) { return value != nullptr ? narrow(value) : std::string(); };
    log_event({{"event", "shell_execute"},
               {"verb", text(info->lpVerb)},
               {"file", text(info->lpFile)},
               {"parameters", text(info->lpParameters)},
               {"refused", g_refuse_elevation}});
    if (g_refuse_elevation) {
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    return g_real_shell_execute(info);
}

// Points the program's import of shell32!ShellExecuteExW at the watcher above.
bool watch_shell_execute() {
    auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return false;
    }
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), "shell32.dll") != 0) {
            continue;
        }
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(named->Name), "ShellExecuteExW") != 0) {
                continue;
            }
            DWORD old = 0;
            if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old) ==
                FALSE) {
                return false;
            }
            g_real_shell_execute = reinterpret_cast<ShellExecuteFunction>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(&watched_shell_execute);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
            return true;
        }
    }
    return false;
}

// --- the script ---

struct Step {
    std::string verb;
    std::string rest;
};

std::vector<Step> g_steps;

void read_script() {
    const std::wstring path = environment(L"DORVEX_ENGINE_DOUBLE_SCRIPT");
    if (path.empty()) {
        return;
    }
    std::ifstream in{std::filesystem::path(path)};
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const auto space = line.find(' ');
        Step step{line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1)};
        if (step.verb == "refuse-elevation") {
            g_refuse_elevation = true;
        } else {
            g_steps.push_back(std::move(step));
        }
    }
}

// Runs the steps against the main window's view once its first local page has committed.
class Script {
public:
    static Script& instance() {
        static Script* one = new Script; // lives until the process ends
        return *one;
    }

    void start(ComPtr<FakeView> view, HWND parent, std::string page) {
        if (m_view) {
            return;
        }
        m_view = std::move(view);
        m_parent = parent;
        m_page = std::move(page);
        advance();
    }

    // What the program posted to the page since the last look, into the log.
    void flush() {
        if (!m_view) {
            return;
        }
        auto& posted = m_view->posted;
        for (; m_logged < posted.size(); ++m_logged) {
            const auto message = json::parse(posted[m_logged], nullptr, false);
            if (!message.is_object() || !message.contains("kind") || !message.contains("detail")) {
                log_event({{"event", "posted"}, {"text", posted[m_logged]}});
                continue;
            }
            const auto detail = json::parse(message["detail"].get<std::string>(), nullptr, false);
            log_event({{"event", message["kind"]}, {"detail", detail}});
            if (message["kind"] == "answer" && detail.is_object() && detail.value("id", 0u) == m_waiting_id) {
                m_waiting_answer = detail;
            }
        }
    }

    void tick() {
        flush();
        if (m_waiting_id == 0) {
            return;
        }
        if (m_waiting_answer.is_null()) {
            return; // asked; the answer has not come yet
        }
        const auto phase = m_waiting_answer["answer"]["value"].value("phase", std::string());
        if (phase != m_last_phase) {
            log_event({{"event", "update"}, {"phase", phase}});
            m_last_phase = phase;
        }
        if (phase == "none") {
            stop_waiting();
            advance();
            return;
        }
        ask_update_state();
    }

private:
    void advance() {
        while (m_next < g_steps.size()) {
            const Step& step = g_steps[m_next++];
            if (step.verb == "call") {
                const auto space = step.rest.find(' ');
                const auto arguments = space == std::string::npos
                                           ? json::object()
                                           : json::parse(step.rest.substr(space + 1), nullptr, false);
                call(step.rest.substr(0, space), arguments);
                flush();
            } else if (step.verb == "wait-update-idle") {
                ask_update_state();
                m_timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) { instance().tick(); });
                return;
            } else if (step.verb == "close") {
                log_event({{"event", "close"}});
                PostMessageW(GetAncestor(m_parent, GA_ROOT), WM_CLOSE, 0, 0);
            } else {
                log_event({{"event", "unknown-step"}, {"step", step.verb}});
            }
        }
    }

    void call(const std::string& command, const json& arguments) {
        const auto id = m_next_id++;
        m_view->message(m_page, std::to_string(id) + ":" +
                                    json{{"kind", "invoke"}, {"cmd", command}, {"args", arguments}}.dump());
    }

    void ask_update_state() {
        m_waiting_id = m_next_id;
        m_waiting_answer = nullptr;
        call("shell_update_state", json::object());
    }

    void stop_waiting() {
        KillTimer(nullptr, m_timer);
        m_timer = 0;
        m_waiting_id = 0;
    }

    ComPtr<FakeView> m_view;
    HWND m_parent = nullptr;
    std::string m_page;
    std::size_t m_next = 0;
    std::size_t m_logged = 0;
    std::uint64_t m_next_id = 1;
    std::uint64_t m_waiting_id = 0;
    json m_waiting_answer;
    std::string m_last_phase;
    UINT_PTR m_timer = 0;
};

Script& script() {
    return Script::instance();
}

// --- the engine's loads ---

bool is_local(const std::string& address) {
    return address.starts_with("dorvex://localhost/");
}

// The program's answer to a request the engine makes for `address`; 0 when it gave none.
int request(FakeView& view, const std::string& address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
            std::string* body) {
    auto args = make<ResourceRequested>(wide(address), context);
    view.WebResourceRequested.raise(static_cast<ICoreWebView2*>(&view), args.Get());
    auto* response = static_cast<ResourceResponse*>(args->response.Get());
    if (response == nullptr) {
        return 0;
    }
    if (body != nullptr) {
        *body = response->body;
    }
    return response->status;
}

// The scripts, style sheets and pictures a document names by an absolute path of its origin.
std::vector<std::string> sub_resources(const std::string& html) {
    std::vector<std::string> out;
    for (const char* attribute : {"src=\"/", "href=\"/"}) {
        for (auto at = html.find(attribute); at != std::string::npos; at = html.find(attribute, at + 1)) {
            const auto from = at + std::strlen(attribute) - 1;
            const auto end = html.find('"', from);
            if (end != std::string::npos) {
                out.push_back(html.substr(from, end - from));
            }
        }
    }
    return out;
}

void navigate(FakeView& view, const std::string& address) {
    log_event({{"event", "navigate"}, {"url", address}});
    const UINT64 id = view.next_navigation;
    auto complete = [&](bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http) {
        auto done = make<NavigationCompletedArgs>(id, success, status, http);
        view.NavigationCompleted.raise(static_cast<ICoreWebView2*>(&view), done.Get());
        ++view.next_navigation;
    };
    if (view.start(address)->cancel != FALSE) {
        complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0);
        return;
    }
    if (!is_local(address)) {
        complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT, 0);
        return;
    }
    std::string html;
    const int status = request(view, address, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, &html);
    log_event({{"event", "served"}, {"url", address}, {"status", status}, {"bytes", html.size()}});
    if (status == 0) {
        complete(false, COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED, 0);
        return;
    }
    view.source = wide(address);
    ++view.documents;
    auto loading = make<ContentLoadingArgs>(id);
    view.ContentLoading.raise(static_cast<ICoreWebView2*>(&view), loading.Get());
    const std::string origin = "dorvex://localhost";
    for (const auto& path : sub_resources(html)) {
        const auto context = path.ends_with(".js")    ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT
                             : path.ends_with(".css") ? COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET
                                                      : COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE;
        const int answered = request(view, origin + path, context, nullptr);
        log_event({{"event", "served"}, {"url", origin + path}, {"status", answered}});
    }
    complete(status < 400, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, status);
    if (status >= 400) {
        return;
    }
    log_event({{"event", "committed"}, {"url", address}});
    view.message(address, "ready");
    // The main window is the first with a view; its parent is the window the view was made for.
    auto& engine = FakeEngine::current();
    for (const auto& controller : engine.controllers) {
        if (controller->view.Get() == &view) {
            script().start(ComPtr<FakeView>(&view), controller->parent, address);
            break;
        }
    }
}

FakeEngine* g_engine = nullptr;

// On the program's window thread, at its first call of the loader; kept for the life of the process.
FakeEngine& engine() {
    if (g_engine == nullptr) {
        g_engine = new FakeEngine;
        g_engine->on_navigate = navigate;
    }
    return *g_engine;
}

void first_call() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    g_log_path = environment(L"DORVEX_ENGINE_DOUBLE_LOG");
    read_script();
    json args = json::array();
    int count = 0;
    if (LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count); argv != nullptr) {
        for (int i = 1; i < count; ++i) {
            args.push_back(narrow(argv[i]));
        }
        LocalFree(argv);
    }
    const bool watched = watch_shell_execute();
    log_event({{"event", "loaded"}, {"args", args}, {"watching_shell_execute", watched}});
}

} // namespace

extern "C" {

// The loader's entry points, as the SDK's header declares them.
#define LOADER_ENTRY __declspec(dllexport) HRESULT STDAPICALLTYPE

LOADER_ENTRY GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
    try {
        first_call();
        if (version == nullptr) {
            return E_POINTER;
        }
        *version = engine_copy(L"131.0.2903.40");
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

LOADER_ENTRY
CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data,
                                         ICoreWebView2EnvironmentOptions* options,
                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
    try {
        first_call();
        // The engine keeps its own files in the user data folder, as the real one does.
        if (user_data != nullptr) {
            std::error_code ignored;
            std::filesystem::create_directories(user_data, ignored);
            std::ofstream(std::filesystem::path(user_data) / L"double-engine.txt", std::ios::app)
                << GetCurrentProcessId() << '\n';
        }
        return engine().entry_points().create_environment(browser_folder, user_data, options, done);
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH && !g_log_path.empty()) {
        try {
            script().flush();
            log_event({{"event", "exit"}});
        } catch (...) {
        }
    }
    return TRUE;
}
