/*
 * Reads an update manifest from JSON and picks the one package entry that fits the given platform.
 * parse_manifest checks the version and the optional texts first, then takes the address and
 * signature from an entry under "platforms" or, when that member is absent, from the document
 * root. The first failed check ends the parse with an error. The signature is only required to be
 * text; it is neither decoded nor verified here.
 */
#include "shell/update/manifest.hpp"

#include "base/json.hpp"
#include "base/json_limits.hpp"
#include "base/url.hpp"
#include "shell/update/semver.hpp"

namespace dorvex::shell {
namespace {

// A manifest is a few hundred bytes; release notes make it larger, but never this large.
constexpr json_limits manifest_limits{.max_bytes = 1024u * 1024u, .max_depth = 16};

// An empty string passes; a null or a number is refused like a missing member.
result<std::string> text_member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return fail(errc::parse, std::string("manifest member missing or not text: ") + key);
    }
    return found->get<std::string>();
}

// An optional member may be absent, but when present it has to be text.
result<std::string> optional_text_member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::string();
    }
    // A null counts as present, so it is an error and not the same as leaving the member out.
    if (!found->is_string()) {
        return fail(errc::parse, std::string("manifest member not text: ") + key);
    }
    return found->get<std::string>();
}

} // namespace

// The order is the preference, most specific first: target "linux", arch "x86_64" and bundle type
// "deb" give "linux-x86_64-deb", then "linux-x86_64".
std::vector<std::string> PlatformTarget::keys() const {
    return {target + "-" + arch + "-" + bundle_type, target + "-" + arch};
}

result<UpdateManifest> parse_manifest(std::string_view text, const PlatformTarget& platform) {
    const auto document = parse_json(text, manifest_limits);
    if (!document) {
        return std::unexpected(document.error());
    }
    if (!document->is_object()) {
        return fail(errc::parse, "manifest is not an object");
    }
    UpdateManifest manifest;
    const auto version = text_member(*document, "version");
    if (!version) {
        return std::unexpected(version.error());
    }
    // parse_semver accepts the prefix too, so it has to be removed here for "v1.2.0" to be stored
    // as "1.2.0".
    manifest.version = std::string(strip_version_prefix(*version));
    if (!parse_semver(manifest.version)) {
        return fail(errc::parse, "manifest version is not a semantic version");
    }
    const auto notes = optional_text_member(*document, "notes");
    const auto pub_date = optional_text_member(*document, "pub_date");
    if (!notes || !pub_date) {
        return std::unexpected(!notes ? notes.error() : pub_date.error());
    }
    manifest.notes = *notes;
    manifest.pub_date = *pub_date;

    // Points into document, which lives until the function returns; the members are copied out as
    // strings before that.
    const json* entry = document.operator->();
    if (const auto platforms = document->find("platforms"); platforms != document->end()) {
        if (!platforms->is_object()) {
            return fail(errc::parse, "\"platforms\" is not an object");
        }
        // Once "platforms" exists, the root is no fallback, even if it has its own url and
        // signature.
        entry = nullptr;
        for (const auto& key : platform.keys()) {
            if (const auto found = platforms->find(key); found != platforms->end()) {
                // The first key present wins whatever its value: a null under the specific key
                // ends in the error below and the general key is not tried.
                entry = &*found;
                break;
            }
        }
        if (entry == nullptr || !entry->is_object()) {
            return fail(errc::not_found, "no package for this platform");
        }
    }
    auto package_url = text_member(*entry, "url");
    auto signature = text_member(*entry, "signature");
    if (!package_url || !signature) {
        return std::unexpected(!package_url ? package_url.error() : signature.error());
    }
    if (!url::parse(*package_url)) {
        return fail(errc::parse, "package address is not an absolute URL");
    }
    manifest.url = std::move(*package_url);
    manifest.signature = std::move(*signature);
    return manifest;
}

} // namespace dorvex::shell
