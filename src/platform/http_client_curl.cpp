#include "platform/http_client.hpp"

#include "base/secret.hpp"
#include "base/url.hpp"
#include "curl_library.hpp"
#include "http_redirect.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace dorvex::platform {
namespace {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl takes the in-memory bundle instead of the system's bundle file, not in addition to it, so
// the system bundle is read and the extra certificates are appended. The result is kept for the next
// request with the same extra certificates.
std::shared_ptr<const std::string> combined_bundle(CURL* handle, const std::string& extra_pem) {
    static std::mutex mutex;
    static std::string cached_extra;
    static std::shared_ptr<const std::string> cached;
    {
        std::lock_guard lock(mutex);
        if (cached && cached_extra == extra_pem) {
            return cached;
        }
    }
    std::string bundle;
    char* system_file = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CAINFO, &system_file) == CURLE_OK && system_file != nullptr) {
        if (std::FILE* in = std::fopen(system_file, "rb")) {
            char chunk[16384];
            std::size_t got = 0;
            while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
                bundle.append(chunk, got);
            }
            std::fclose(in);
        }
    }
    bundle += "\n";
    bundle += extra_pem;
    auto made = std::make_shared<const std::string>(std::move(bundle));
    std::lock_guard lock(mutex);
    cached_extra = extra_pem;
    cached = made;
    return made;
}

struct Transfer {
    const HttpRequest* request = nullptr;
    HttpResponse* response = nullptr;
    bool follows_redirects = false; // a redirect's own body is then dropped, not taken for the answer
    std::uint64_t received = 0;
    bool too_large = false;
    bool cancelled = false;
    bool stalled = false;
    bool aborted = false; // by the request's cancel token
    std::chrono::steady_clock::time_point last_byte = std::chrono::steady_clock::now();
    curl_off_t last_downloaded = 0;
};

bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Whether the answer arriving is a redirect (libcurl knows where it leads only once it is complete).
bool is_redirect(CURL* handle) {
    long status = 0;
    curl_header* location = nullptr;
    return curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
           is_redirect_status(status) &&
           curl_easy_header(handle, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK;
}

// Where a complete answer sends the request next (absolute, as libcurl resolves it), or null when it
// is no redirect.
const char* redirect_target(CURL* handle) {
    long status = 0;
    char* target = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        !is_redirect_status(status) ||
        curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &target) != CURLE_OK) {
        return nullptr;
    }
    return target;
}

std::optional<std::uint64_t> announced_length(CURL* handle) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
        return static_cast<std::uint64_t>(length);
    }
    return std::nullopt;
}

struct WriteContext {
    Transfer* transfer;
    CURL* handle;
};

// libcurl's C callbacks: nothing may unwind through them, so every failure becomes a refusal.
extern "C" size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
    auto& context = *static_cast<WriteContext*>(user);
    Transfer& transfer = *context.transfer;
    const std::size_t length = size * count;
    try {
        transfer.last_byte = std::chrono::steady_clock::now();
        const auto announced = announced_length(context.handle);
        transfer.response->content_length = announced;
        if ((announced && *announced > transfer.request->max_body) ||
            transfer.received + length > transfer.request->max_body) {
            transfer.too_large = true;
            return 0;
        }
        transfer.received += length;
        if (transfer.follows_redirects && is_redirect(context.handle)) {
            return length;
        }
        if (transfer.request->on_chunk) {
            const std::span chunk(reinterpret_cast<const std::uint8_t*>(data), length);
            if (!transfer.request->on_chunk(chunk, announced)) {
                transfer.cancelled = true;
                return 0;
            }
        } else {
            transfer.response->body.append(data, length);
        }
        return length;
    } catch (...) {
        transfer.cancelled = true;
        return 0;
    }
}

// Ends a transfer that has received nothing for the read time-out. libcurl calls this at least about
// once a second, so the time-out is kept to within about a second.
// It also ends the transfer when its cancel token is cancelled (the program is ending).
extern "C" int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t downloaded, curl_off_t /*ultotal*/,
                           curl_off_t /*ulnow*/) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    if (transfer.request->cancel != nullptr && transfer.request->cancel->cancelled()) {
        transfer.aborted = true;
        return 1;
    }
    if (transfer.request->read_timeout.count() <= 0) {
        return 0;
    }
    const auto now = std::chrono::steady_clock::now();
    if (downloaded != transfer.last_downloaded) {
        transfer.last_downloaded = downloaded;
        transfer.last_byte = now;
        return 0;
    }
    if (now - transfer.last_byte >= transfer.request->read_timeout) {
        transfer.stalled = true;
        return 1;
    }
    return 0;
}

struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs the transfer like curl_easy_perform, but never waits on the sockets for more than a tenth of a
// second at a time, so that the progress callback (and with it the cancel token) is consulted at
// least that often even while the server sends nothing.
CURLcode perform(CURL* handle) {
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) {
        return CURLE_OUT_OF_MEMORY;
    }
    CURLcode outcome = CURLE_OK;
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            outcome = CURLE_RECV_ERROR;
            break;
        }
        if (running > 0 && curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr) != CURLM_OK) {
            outcome = CURLE_RECV_ERROR;
            break;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
            outcome = message->data.result;
        }
    }
    curl_multi_remove_handle(multi.get(), handle);
    return outcome;
}

bool is_tls_failure(CURLcode code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
        return true;
    default:
        return false;
    }
}

bool has_header(const HttpRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(), [&](const auto& header) {
        return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
}

// Whether libcurl can authenticate to a proxy as the logged-in user without a password of ours: the
// system's Kerberos tickets (GSS-API) or, on Windows, the logon session (SSPI, Negotiate and NTLM).
long system_proxy_auth() {
    static const long methods = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        if (info == nullptr) {
            return 0L;
        }
        if ((info->features & CURL_VERSION_SSPI) != 0) {
            return static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM);
        }
        if ((info->features & CURL_VERSION_GSSAPI) != 0) {
            return static_cast<long>(CURLAUTH_NEGOTIATE);
        }
        return 0L;
    }();
    return methods;
}

// Points the transfer at one route. Without a route libcurl reads the proxy environment variables
// itself; with one, the system's decision is the whole story and those variables are not consulted.
bool set_route(CURL* h, const ProxyRoute* route) {
    if (route == nullptr) {
        return true;
    }
    if (route->kind == ProxyKind::direct) {
        return curl_easy_setopt(h, CURLOPT_PROXY, "") == CURLE_OK;
    }
    const std::string address = route->address();
    bool ok = curl_easy_setopt(h, CURLOPT_PROXY, address.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOPROXY, "") == CURLE_OK;
    // An https proxy is checked against the system's store alone: the extra certificates trusted for
    // the server are not the proxy's business.
    ok = ok && curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (!route->user.empty()) {
        // libcurl copies them (and overwrites its copies as it frees them); the route's own buffers
        // are wiped when it goes.
        ok = ok && curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, route->user.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, route->password.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY)) == CURLE_OK;
    } else if (const long methods = system_proxy_auth(); methods != 0 && route->kind != ProxyKind::socks5) {
        // An empty user name and password ask libcurl for the logged-in user's own credentials.
        ok = ok && curl_easy_setopt(h, CURLOPT_PROXYUSERPWD, ":") == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_PROXYAUTH, methods) == CURLE_OK;
    }
    return ok;
}

// Whether the extra certificates count for this address: only for the one host they are meant for.
bool trusted_host(const TlsTrust& trust, const std::string& address) {
    if (trust.extra_pem.empty() || trust.host.empty()) {
        return false;
    }
    const auto parsed = url::parse(address);
    return parsed &&
           std::equal(parsed->host.begin(), parsed->host.end(), trust.host.begin(), trust.host.end(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

// What one try over one route gave, and whether the next route may be tried: only when this one did
// not reach the server at all. `location` is where a redirect that the request follows leads.
struct Attempt {
    result<HttpResponse> outcome;
    bool try_next = false;
    std::string location;
};

Attempt attempt(const HttpRequest& request, const HttpHop& hop, const TlsTrust& trust,
                const ProxyRoute* route, std::chrono::milliseconds total_timeout) {
    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        return {fail(errc::network, "no HTTP handle")};
    }
    CURL* h = handle.get();
    HttpResponse response;
    Transfer transfer{
        .request = &request, .response = &response, .follows_redirects = request.max_redirects > 0};
    WriteContext write_context{&transfer, h};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add_header = [&](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(headers.get(), line.c_str())) {
            (void)headers.release();
            headers.reset(grown);
            return true;
        }
        return false;
    };
    std::string line;
    for (const auto& [name, value] : request.headers) {
        if (!hop.first_origin && carries_credentials(name)) {
            continue;
        }
        line.assign(name).append(": ").append(value);
        if (!add_header(line)) {
            return {fail(errc::network, "no memory for the request headers")};
        }
    }
    // libcurl labels every POST body as a form unless told otherwise, and may hold a body back for a
    // "100 Continue"; neither is wanted when the caller says nothing.
    if (!has_header(request, "content-type") && !add_header("Content-Type:")) {
        return {fail(errc::network, "no memory for the request headers")};
    }
    if (!add_header("Expect:")) {
        return {fail(errc::network, "no memory for the request headers")};
    }

    std::shared_ptr<const std::string> bundle;
    curl_blob blob{};

    // Redirects are followed by the caller of this function, one exchange each, so that each address
    // gets its own proxy decision and its own trust; libcurl only reports where one leads.
    bool ok = curl_easy_setopt(h, CURLOPT_URL, hop.url.c_str()) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.https_only ? "https" : "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // Each exchange opens and closes its own connection.
    ok = ok && curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    // The extra certificates join the system's (on Windows, where libcurl checks with the system's
    // store, they take its place) for their own host alone: any other host, whether asked for or
    // reached by a redirect, is checked against the system's store only.
    if (ok && trusted_host(trust, hop.url)) {
        bundle = combined_bundle(h, trust.extra_pem);
        blob.data = const_cast<char*>(bundle->data());
        blob.len = bundle->size();
        blob.flags = CURL_BLOB_NOCOPY;
        ok = curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob) == CURLE_OK;
    }
    if (hop.method == "GET") {
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    } else if (hop.method == "HEAD") {
        ok = ok && curl_easy_setopt(h, CURLOPT_NOBODY, 1L) == CURLE_OK;
    } else {
        if (hop.method != "POST") {
            ok = ok && curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, hop.method.c_str()) == CURLE_OK;
        }
        const std::size_t size = hop.with_body ? request.body.size() : 0;
        ok =
            ok && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size)) == CURLE_OK;
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_POSTFIELDS, hop.with_body ? request.body.c_str() : "") == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &write_context) == CURLE_OK;
    if (total_timeout.count() > 0) {
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout.count())) == CURLE_OK;
    }
    ok = ok && set_route(h, route);
    if (request.connect_timeout.count() > 0) {
        ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                                    static_cast<long>(request.connect_timeout.count())) == CURLE_OK;
    }
    // Always installed: it carries the cancel token as well as the read time-out.
    ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (!ok) {
        return {fail(errc::network, "the HTTP request could not be set up")};
    }

    transfer.last_byte = std::chrono::steady_clock::now();
    const CURLcode code = perform(h);
    if (transfer.aborted) {
        return {fail(errc::gone, "the request was cancelled: the program is ending")};
    }
    if (transfer.too_large) {
        return {
            fail(errc::network, "the answer is larger than " + std::to_string(request.max_body) + " bytes")};
    }
    if (transfer.stalled) {
        return {fail(errc::timeout,
                     "no data received for " + std::to_string(request.read_timeout.count()) + " ms")};
    }
    if (transfer.cancelled) {
        return {fail(errc::network, "the transfer was cancelled")};
    }
    const bool through_proxy = route != nullptr && route->kind != ProxyKind::direct;
    long connect_status = 0;
    if (through_proxy) {
        curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        return {fail(errc::timeout, curl_easy_strerror(code))};
    }
    // A CONNECT's answer is always the proxy's own; some proxies refuse the credentials they were
    // given with 401 rather than 407.
    if (connect_status == 407 || connect_status == 401) {
        return {fail(errc::proxy_auth, "the proxy wants credentials the system's settings do not give"),
                true};
    }
    if (through_proxy && code != CURLE_OK && connect_status != 0 &&
        (connect_status < 200 || connect_status > 299)) {
        return {
            fail(errc::network, "the proxy refused the tunnel with status " + std::to_string(connect_status)),
            true};
    }
    if (is_tls_failure(code)) {
        return {fail(errc::tls, curl_easy_strerror(code))};
    }
    if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT || code == CURLE_PROXY ||
        (route != nullptr && code == CURLE_COULDNT_RESOLVE_HOST)) {
        return {fail(errc::network, curl_easy_strerror(code)), true};
    }
    if (code != CURLE_OK) {
        return {fail(errc::network, curl_easy_strerror(code))};
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // A proxy that forwards a plain http request answers for itself with 407.
    if (through_proxy && status == 407 && connect_status == 0) {
        return {fail(errc::proxy_auth, "the proxy wants credentials the system's settings do not give"),
                true};
    }
    response.status = static_cast<int>(status);
    response.content_length = announced_length(h);
    std::string location;
    if (transfer.follows_redirects) {
        if (const char* target = redirect_target(h)) {
            location = target;
        }
    }
    return {.outcome = std::move(response), .location = std::move(location)};
}

// What is left of the request's total time-out since `started`; zero when it has none, and nothing
// when it has run out.
std::optional<std::chrono::milliseconds> time_left(const HttpRequest& request,
                                                   std::chrono::steady_clock::time_point started) {
    if (request.total_timeout.count() <= 0) {
        return std::chrono::milliseconds(0);
    }
    const auto left = request.total_timeout - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - started);
    if (left.count() <= 0) {
        return std::nullopt;
    }
    return left;
}

// One exchange over the routes the system's decision gives for its address, in their order.
Attempt exchange(const HttpRequest& request, const HttpHop& hop, const TlsTrust& trust,
                 std::chrono::steady_clock::time_point started) {
    const auto out_of_time = [] { return Attempt{fail(errc::timeout, "the time for the request ran out")}; };
    if (request.proxies == nullptr) {
        const auto budget = time_left(request, started);
        return budget ? attempt(request, hop, trust, nullptr, *budget) : out_of_time();
    }
    auto routes = request.proxies->lookup(hop.url);
    if (!routes) {
        return {fail(errc::network, routes.error().message)};
    }
    std::optional<error> wanted_credentials;
    Attempt last{fail(errc::network, "no route to the server")};
    for (const ProxyRoute& route : **routes) {
        const auto budget = time_left(request, started);
        if (!budget) {
            return out_of_time();
        }
        auto tried = attempt(request, hop, trust, &route, *budget);
        if (!tried.try_next) {
            return tried;
        }
        if (tried.outcome.error().code == errc::proxy_auth) {
            wanted_credentials = tried.outcome.error();
        }
        last = std::move(tried);
    }
    // A proxy that wanted credentials says more about why nothing worked than a route that was down.
    if (wanted_credentials) {
        return {std::unexpected(std::move(*wanted_credentials))};
    }
    return last;
}

} // namespace

result<HttpResponse> http_request(const HttpRequest& request, const TlsTrust& trust) {
    if (request.cancel != nullptr && request.cancel->cancelled()) {
        return fail(errc::gone, "the request was cancelled: the program is ending");
    }
    if (!curl_library_ready()) {
        return fail(errc::network, "the HTTP library could not start");
    }
    const auto started = std::chrono::steady_clock::now();
    HttpHop hop{.url = request.url, .method = request.method};
    for (int redirects = 0;; ++redirects) {
        if (redirects > 0 && request.cancel != nullptr && request.cancel->cancelled()) {
            return fail(errc::gone, "the request was cancelled: the program is ending");
        }
        auto exchanged = exchange(request, hop, trust, started);
        if (!exchanged.outcome || exchanged.location.empty()) {
            return std::move(exchanged.outcome);
        }
        if (redirects == request.max_redirects) {
            return fail(errc::network, "more than " + std::to_string(request.max_redirects) + " redirects");
        }
        auto next = redirected(request, hop, exchanged.outcome->status, exchanged.location);
        if (!next) {
            return std::unexpected(next.error());
        }
        hop = std::move(*next);
    }
}

} // namespace dorvex::platform
