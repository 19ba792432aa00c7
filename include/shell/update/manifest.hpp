#pragma once

#include "base/result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace dorvex::shell {

// What the update server announces for this platform.
struct UpdateManifest {
    std::string version;   // as announced, without leading "v" characters
    std::string url;       // the package
    std::string signature; // base64 of the package's minisign signature file
    std::string notes;
    std::string pub_date;
};

// The platform entry keys that this build looks for, preferred first: with the bundle type
// ("linux-x86_64-run"), then without it ("linux-x86_64"). The platform layer says which they are.
struct PlatformTarget {
    std::string target;
    std::string arch;
    std::string bundle_type;

    [[nodiscard]] std::vector<std::string> keys() const;
};

// Reads a manifest in either form: per platform ("platforms" → key → {"url", "signature"}) or for a
// single platform ("url" and "signature" at the top level). Any other shape is refused.
[[nodiscard]] result<UpdateManifest> parse_manifest(std::string_view text, const PlatformTarget& platform);

} // namespace dorvex::shell
