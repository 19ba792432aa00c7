// The update server's manifest and the semantic versions in it. The input holds three versions and a
// manifest, separated by lines of "--". What the manifest parser takes must be what the manifest
// says; the version order must be a strict weak order that ignores build metadata.

#include "fuzz_support.hpp"
#include "shell/update/manifest.hpp"
#include "shell/update/semver.hpp"

#include <array>
#include <compare>
#include <optional>

namespace {

using dorvex::shell::SemVer;

std::strong_ordering flip(std::strong_ordering order) {
    if (order < 0)
        return std::strong_ordering::greater;
    if (order > 0)
        return std::strong_ordering::less;
    return order;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvex::shell;
    dorvex::fuzzing::Fields fields(dorvex::fuzzing::as_text(data, size));
    std::array<std::optional<SemVer>, 3> versions;
    for (auto& version : versions) {
        const auto text = fields.next();
        auto parsed = parse_semver(text);
        if (!parsed)
            continue;
        fuzz_require(text.find('+') != std::string_view::npos || parsed->build.empty());
        version = std::move(*parsed);
    }
    for (const auto& a : versions) {
        if (!a)
            continue;
        fuzz_require(semver_precedence(*a, *a) == std::strong_ordering::equal);
        SemVer other_build = *a;
        other_build.build = "x";
        fuzz_require(semver_precedence(*a, other_build) == std::strong_ordering::equal);
        for (const auto& b : versions) {
            if (!b)
                continue;
            const auto ab = semver_precedence(*a, *b);
            fuzz_require(flip(ab) == semver_precedence(*b, *a));
            fuzz_require(is_newer_version(*a, *b) == (ab > 0));
            for (const auto& c : versions) {
                if (!c)
                    continue;
                if (ab <= 0 && semver_precedence(*b, *c) <= 0)
                    fuzz_require(semver_precedence(*a, *c) <= 0);
            }
        }
    }

    const auto manifest_text = fields.rest();
    for (const PlatformTarget& platform : {PlatformTarget{}, PlatformTarget{"linux", "aarch64", ""}}) {
        const auto manifest = parse_manifest(manifest_text, platform);
        if (!manifest)
            continue;
        fuzz_require(!manifest->version.starts_with('v'));
        fuzz_require(manifest->version.size() <= manifest_text.size());
        fuzz_require(manifest->url.size() + manifest->signature.size() <= manifest_text.size());
    }
    return 0;
}
