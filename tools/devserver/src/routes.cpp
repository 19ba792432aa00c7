#include "devserver/routes.hpp"

#include "base/json_limits.hpp"

#include <algorithm>
#include <fstream>
#include <httplib.h>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

namespace dorvex::devserver {
namespace fs = std::filesystem;
namespace {

// Largest piece handed over at a time in a download, and so also the unit to which the download
// pause applies.
constexpr std::size_t package_chunk = 16 * 1024;
// Used twice: as the server's limit on a request body and again when string_members parses it.
constexpr json_limits body_limits{.max_bytes = 64 * 1024, .max_depth = 4};

void send_json(httplib::Response& res, int status, const json& body) {
    res.status = status;
    // With the replace handler, invalid UTF-8 becomes a replacement character. The default handler
    // would throw, for example when a reply repeats text from a request.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void send(httplib::Response& res, const Reply& reply) {
    send_json(res, reply.status, reply.body);
}

void redirect(httplib::Response& res, const std::string& location) {
    // 303 makes the browser follow with a GET whatever the method of the first request was.
    res.status = 303;
    res.set_header("Location", location);
}

// Loads the whole file, in binary mode so that packages are not altered. Nothing is returned when
// it cannot be opened; an empty file gives an empty string, so callers can tell the two apart.
[[nodiscard]] std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// The value of one cookie in the request's Cookie header, if present.
[[nodiscard]] std::string cookie(const httplib::Request& req, std::string_view name) {
    // Kept in a named string because the views below point into it.
    const auto header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const auto end = rest.find(';');
        auto pair = rest.substr(0, end);
        // Cuts off the pair just read. From "a=1; b=2" the first pass takes "a=1" and leaves "
        // b=2", whose leading space is removed in the next pass. Without a further semicolon rest
        // becomes empty and the loop ends.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        // The character after the name must be '=', so looking for "sid" does not match "sid2=x".
        // The size test comes first and keeps the index in range.
        if (pair.size() > name.size() && pair.starts_with(name) && pair[name.size()] == '=') {
            return std::string(pair.substr(name.size() + 1));
        }
    }
    // An absent cookie and one with an empty value give the same result, so callers pass it on and
    // let the session lookup refuse it.
    return {};
}

// The named string members of a small JSON request body; nothing when the body is not such an object.
[[nodiscard]] std::optional<std::vector<std::string>>
string_members(const std::string& body, std::initializer_list<const char*> names) {
    const auto document = parse_json(body, body_limits);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    std::vector<std::string> values;
    for (const char* name : names) {
        const auto it = document->find(name);
        // All names are required and must be strings; further members are ignored.
        if (it == document->end() || !it->is_string()) {
            return std::nullopt;
        }
        // Values follow the order of names, which is why callers may index the result without a
        // size check.
        values.push_back(it->get<std::string>());
    }
    return values;
}

// A printable form of a user-chosen name for the console.
[[nodiscard]] std::string printable(std::string_view text) {
    // Dumped as a quoted JSON string with everything outside ASCII escaped. A line break shows as
    // \n, so a name cannot start a console line of its own.
    return json(text).dump(-1, ' ', true, json::error_handler_t::replace);
}

// Only plain file names directly in the release folder: no path separators, no hidden files, so that
// a request can never reach outside it.
[[nodiscard]] bool plain_file_name(const std::string& name) {
    // Allows 1 to 128 characters and a first one that is neither a dot nor a hyphen. "app-1.2.zip"
    // passes; ".hidden", "a/b" and an empty name do not. Being static, the pattern is compiled
    // once.
    static const std::regex pattern("[A-Za-z0-9_][A-Za-z0-9._-]{0,127}");
    return std::regex_match(name, pattern) && name.find("..") == std::string::npos;
}

// Handlers capture clocks by copy, because the object belongs to install_routes and is gone when
// that returns. The captured auth and site are references to the caller's objects.
void install_auth(httplib::Server& server, AuthService& auth, const Site& site, const Clocks& clocks) {
    server.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        send_json(res, 200, json{{"status", "ok"}});
    });

    server.Post("/auth/challenge", [&auth, clocks](const httplib::Request&, httplib::Response& res) {
        // An empty result means that no nonce could be issued, which is reported as a server error
        // and not as a refused sign-in.
        if (const auto nonce = auth.issue_challenge(clocks.now())) {
            send_json(res, 200, json{{"nonce", *nonce}});
        } else {
            send_json(res, 503, json{{"code", "error.unknown"}});
        }
    });

    server.Post("/auth/login", [&auth, clocks](const httplib::Request& req, httplib::Response& res) {
        // A malformed body is answered before the service is asked, and nothing is logged for it
        // by this handler.
        const auto request = parse_login_request(req.body);
        if (!request) {
            send_json(res, 400, json{{"code", "auth.bad_request"}});
            return;
        }
        const auto reply = auth.login(*request, clocks.now(), clocks.unix_now());
        const bool ok = reply.status == 200;
        // Logs the outcome by its code. The name goes through printable because the client chose
        // it, and the key is cut to 16 characters to keep the line short. The ticket in the reply
        // is not printed.
        std::cout << "sign-in of " << printable(request->username) << ": "
                  << (ok ? std::string("ticket issued") : reply.body.value("code", std::string("refused")))
                  << " (device " << request->public_key.substr(0, 16) << "…)" << std::endl;
        send(res, reply);
    });

    server.Get("/auth/ticket", [&auth, &site, clocks](const httplib::Request& req, httplib::Response& res) {
        // Trades the ticket for a session, whose value goes into the cookie below.
        const auto session = auth.redeem_ticket(req.get_param_value("t"), clocks.now());
        if (!session) {
            res.status = 403;
            // The fallback text keeps the reply useful when the demo folder is missing, which is
            // only a warning at start-up.
            res.set_content(read_file(site.demo / "ticket-refused.html").value_or("ticket refused"),
                            "text/html; charset=utf-8");
            return;
        }
        // Max-Age counts whole seconds. It comes from the service's own setting, so cookie and
        // session are given the same lifetime.
        const auto lifetime =
            std::chrono::duration_cast<std::chrono::seconds>(auth.settings().session_lifetime);
        // HttpOnly hides the cookie from scripts, Secure limits it to HTTPS, and SameSite=Lax
        // still sends it when a link leads here from another site. Path=/ is needed because both
        // /app/ and /api/ read it.
        res.set_header("Set-Cookie", std::string(session_cookie) + "=" + *session +
                                         "; Path=/; Max-Age=" + std::to_string(lifetime.count()) +
                                         "; HttpOnly; Secure; SameSite=Lax");
        redirect(res, "/app/");
    });

    server.Get("/api/session", [&auth, clocks](const httplib::Request& req, httplib::Response& res) {
        if (const auto session = auth.session(cookie(req, session_cookie), clocks.now())) {
            send_json(res, 200, json{{"username", session->username}});
        } else {
            send_json(res, 401, json{{"code", "auth.not_authenticated"}});
        }
    });

    server.Post("/api/sign-out", [&auth](const httplib::Request& req, httplib::Response& res) {
        // Ends the session on the server first, since removing the cookie alone would leave its
        // value usable. The reply is 200 even without a session, so signing out twice does no
        // harm.
        auth.end_session(cookie(req, session_cookie));
        res.set_header("Set-Cookie",
                       std::string(session_cookie) + "=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax");
        send_json(res, 200, json{{"code", "auth.logged_out"}});
    });

    // The demo interface needs a session; without one the visitor goes to the public page, which
    // inside the shell hands the window back to its own sign-in page.
    server.set_pre_routing_handler([&auth, clocks](const httplib::Request& req, httplib::Response& res) {
        // The path without a slash does not match the "/app/" prefix below. Redirecting it also
        // makes relative links in the page resolve inside the folder.
        if (req.path == "/app") {
            redirect(res, "/app/");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Runs before route handlers and mounted folders, so it covers the static demo files and
        // /app/broken alike. Handled ends the request here; Unhandled lets normal routing go on.
        if (req.path.starts_with("/app/") && !auth.session(cookie(req, session_cookie), clocks.now())) {
            redirect(res, "/public.html");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // A page that fails the way a broken server does, for the element window's recovery.
    server.Get("/app/broken", [](const httplib::Request&, httplib::Response& res) {
        res.status = 502;
        res.set_content("<!doctype html><title>502</title><p>Bad gateway (on purpose).",
                        "text/html; charset=utf-8");
    });
}

void install_public(httplib::Server& server, AuthService& auth, const Site& site, const Clocks& clocks) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { redirect(res, "/public.html"); });

    // The invitation screen is the public page itself; it reads the token from the address.
    server.Get(R"(/invite(/.*)?)", [&site](const httplib::Request&, httplib::Response& res) {
        // Read anew for each request, so a rebuilt page shows without a restart.
        if (const auto page = read_file(site.web / "public.html")) {
            res.set_content(*page, "text/html; charset=utf-8");
        } else {
            res.status = 404;
        }
    });

    server.Post("/api/invite/check", [&auth, clocks](const httplib::Request& req, httplib::Response& res) {
        const auto args = string_members(req.body, {"token"});
        if (!args) {
            send_json(res, 400, json{{"code", "invite.invalid"}});
            return;
        }
        // args holds exactly one value here, as string_members succeeds only when each name was
        // found.
        send(res, auth.check_invitation((*args)[0], clocks.unix_now()));
    });

    server.Post("/api/invite/accept", [&auth, clocks](const httplib::Request& req, httplib::Response& res) {
        const auto args = string_members(req.body, {"token", "password"});
        if (!args) {
            send_json(res, 400, json{{"code", "invite.invalid"}});
            return;
        }
        const auto reply = auth.accept_invitation((*args)[0], (*args)[1], clocks.unix_now());
        if (reply.status == 200) {
            // Names neither the user nor the token.
            std::cout << "invitation accepted: a password was set" << std::endl;
        }
        send(res, reply);
    });
}

void install_downloads(httplib::Server& server, const Site& site) {
    // No release made yet means no update, which the updater reads from status 204.
    server.Get("/download/latest.json", [&site](const httplib::Request&, httplib::Response& res) {
        // Read on each request, so a new release is offered as soon as its manifest is in place.
        if (const auto manifest = read_file(site.release / "latest.json")) {
            res.set_content(*manifest, "application/json");
        } else {
            res.status = 204;
        }
    });

    // This pattern also matches latest.json. Routes are tried in the order they were added, so the
    // handler above has to stay first.
    server.Get(R"(/download/([^/]+))", [&site](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        const auto path = site.release / name;
        std::error_code ec;
        // The name is tested before the file system is asked about the path. A refused name and a
        // missing file give the same 404.
        if (!plain_file_name(name) || !fs::is_regular_file(path, ec)) {
            res.status = 404;
            return;
        }
        auto bytes = read_file(path);
        if (!bytes) {
            res.status = 404;
            return;
        }
        // The server calls the provider after this handler has returned, so the lambda must own
        // the bytes. A shared pointer lets the provider be copied without copying the package.
        auto shared = std::make_shared<const std::string>(std::move(*bytes));
        const auto pause = site.download_pause;
        res.set_content_provider(
            shared->size(), "application/octet-stream",
            [shared, pause](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // Takes the smallest of what is asked for, the chunk size and what is left. A file
                // of 40,000 bytes goes out as 16,384, 16,384 and 7,232.
                const auto n = std::min({length, package_chunk, shared->size() - offset});
                // A failed write usually means that the client has gone; returning false ends the
                // transfer.
                if (!sink.write(shared->data() + offset, n)) {
                    return false;
                }
                // Slows a download so that its progress can be watched. With 100 ms, a package of
                // 1 MiB takes 64 chunks and so at least 6.4 seconds. The sleep holds up the thread
                // serving this request.
                if (pause.count() > 0) {
                    std::this_thread::sleep_for(pause);
                }
                return true;
            });
    });
}

} // namespace

void install_routes(httplib::Server& server, AuthService& auth, const Site& site, const Clocks& clocks) {
    server.set_payload_max_length(body_limits.max_bytes);
    // Development pages change all the time; nothing is worth a stale cache.
    server.set_default_headers({{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}});
    install_auth(server, auth, site, clocks);
    install_public(server, auth, site, clocks);
    install_downloads(server, site);
    // Static folders last: handlers above win for their own paths only when no file matches, so the
    // folders hold nothing named like a route.
    (void)server.set_mount_point("/app/", site.demo.string());
    (void)server.set_mount_point("/", site.web.string());
    // Each request on one line; the path never includes the query, which may carry a ticket.
    server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        std::cout << req.method << ' ' << req.path << " -> " << res.status << std::endl;
    });
}

} // namespace dorvex::devserver
