#include "platform/proxy_settings.hpp"

#include "base/secret.hpp"
#include "base/url.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace dorvex::platform {
namespace {

std::vector<std::string_view> split_entries(std::string_view text) {
    std::vector<std::string_view> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = text.find_first_of("; \t\r\n", at);
        const auto entry = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (!entry.empty()) {
            entries.push_back(entry);
        }
        if (end == std::string_view::npos) {
            break;
        }
        at = end + 1;
    }
    return entries;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// "*" matches any run of characters, everything else itself; both sides in lower case.
bool wildcard_match(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

bool bypassed(std::string_view bypass, const url& target) {
    // IPv6 hosts are kept without brackets for matching.
    std::string host = target.host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    for (const auto raw : split_entries(bypass)) {
        std::string entry = lower(raw);
        if (entry == "<local>") {
            if (host.find('.') == std::string::npos && host.find(':') == std::string::npos) {
                return true;
            }
            continue;
        }
        if (const auto scheme_end = entry.find("://"); scheme_end != std::string::npos) {
            if (entry.substr(0, scheme_end) != target.scheme) {
                continue;
            }
            entry.erase(0, scheme_end + 3);
        }
        // A port after the host part ("host:8443", "[::1]:8443"); a bare IPv6 address has no port.
        std::optional<std::string> port;
        if (entry.starts_with('[')) {
            const auto close = entry.find(']');
            if (close != std::string::npos && close + 1 < entry.size() && entry[close + 1] == ':') {
                port = entry.substr(close + 2);
            }
            entry = entry.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
            const auto colon = entry.find(':');
            port = entry.substr(colon + 1);
            entry.erase(colon);
        }
        if (port && (!target.port || *port != std::to_string(*target.port))) {
            continue;
        }
        if (wildcard_match(entry, host)) {
            return true;
        }
    }
    return false;
}

// An entry that may carry a password, read as an http proxy when it names no kind of its own. The
// copy made on the way has room for the scheme from the start, so that nothing is left behind by a
// reallocation, and it is wiped afterwards.
std::optional<ProxyRoute> parse_entry(std::string_view entry) {
    constexpr std::string_view default_scheme = "http://";
    const bool has_scheme = entry.find("://") != std::string_view::npos;
    std::string text;
    text.reserve(default_scheme.size() + entry.size());
    if (!has_scheme) {
        text.append(default_scheme);
    }
    text.append(entry);
    auto route = parse_proxy_uri(text);
    wipe_string(text);
    return route;
}

std::optional<ProxyRoute> proxy_entry(std::string_view entry) {
    auto route = parse_entry(entry);
    const auto scheme_end = entry.find("://");
    const auto host_from = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    if (route && entry.find(':', host_from) == std::string_view::npos) {
        route->port = 80;
    }
    // Windows keeps no credentials in these settings; an entry that carries some is taken as written.
    return route;
}

} // namespace

ProxyRoutes routes_from_windows_settings(std::string_view proxy, std::string_view bypass,
                                         std::string_view address) {
    auto target = url::parse(address);
    if (!target || target->host.empty() || bypassed(bypass, *target)) {
        return direct_route();
    }
    std::vector<ProxyRoute> for_scheme;
    std::vector<ProxyRoute> for_all;
    for (const auto entry : split_entries(proxy)) {
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (auto route = proxy_entry(entry)) {
                for_all.push_back(std::move(*route));
            }
        } else if (lower(entry.substr(0, equals)) == target->scheme) {
            if (auto route = proxy_entry(entry.substr(equals + 1))) {
                for_scheme.push_back(std::move(*route));
            }
        }
    }
    auto& chosen = for_scheme.empty() ? for_all : for_scheme;
    if (chosen.empty()) {
        return direct_route();
    }
    return std::make_shared<const std::vector<ProxyRoute>>(std::move(chosen));
}

ProxyRoutes routes_from_environment(const std::function<std::optional<std::string>(const char*)>& variable,
                                    std::string_view address) {
    auto target = url::parse(address);
    if (!target || target->host.empty()) {
        return direct_route();
    }
    const auto first_set = [&](std::initializer_list<const char*> names) -> std::optional<std::string> {
        for (const char* name : names) {
            if (auto value = variable(name); value && !value->empty()) {
                return value;
            }
        }
        return std::nullopt;
    };
    if (const auto exempt = first_set({"no_proxy", "NO_PROXY"})) {
        std::string host = lower(target->host);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
            host = host.substr(1, host.size() - 2);
        }
        std::string_view list = *exempt;
        while (!list.empty()) {
            const auto comma = list.find(',');
            std::string entry = lower(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            entry.erase(0, entry.find_first_not_of(" \t"));
            entry.erase(entry.find_last_not_of(" \t") + 1);
            if (entry.starts_with('.')) {
                entry.erase(0, 1);
            }
            if (entry == "*" || (!entry.empty() && (host == entry || host.ends_with("." + entry)))) {
                return direct_route();
            }
        }
    }
    std::optional<std::string> proxy;
    if (target->scheme == "https") {
        proxy = first_set({"https_proxy", "HTTPS_PROXY"});
    } else if (target->scheme == "http") {
        proxy = first_set({"http_proxy"});
    }
    if (!proxy) {
        proxy = first_set({"all_proxy", "ALL_PROXY"});
    }
    if (!proxy) {
        return direct_route();
    }
    auto route = parse_entry(*proxy);
    wipe_string(*proxy);
    if (!route) {
        return direct_route();
    }
    std::vector<ProxyRoute> routes;
    routes.push_back(std::move(*route));
    return std::make_shared<const std::vector<ProxyRoute>>(std::move(routes));
}

} // namespace dorvex::platform
