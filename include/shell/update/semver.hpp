#pragma once

#include "base/result.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dorvex::shell {

// A semantic version (major.minor.patch[-pre-release][+build]) as SemVer 2.0.0 defines it.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release; // dot-separated identifiers, empty for a release
    std::string build;                    // kept for display; it never takes part in precedence
};

// Parses a version strictly; leading "v" characters are ignored, as the download server may write
// "v0.2.0". Numbers with leading zeros, empty identifiers and other characters are refused.
[[nodiscard]] result<SemVer> parse_semver(std::string_view text);

// The version text without its leading "v" characters.
[[nodiscard]] std::string_view strip_version_prefix(std::string_view text);

// Precedence: build metadata is ignored, so 1.0.0+a and 1.0.0+b compare equivalent.
[[nodiscard]] std::strong_ordering semver_precedence(const SemVer& a, const SemVer& b);

// True when `offered` takes precedence over `running`; equal versions are no update.
[[nodiscard]] bool is_newer_version(const SemVer& offered, const SemVer& running);

} // namespace dorvex::shell
