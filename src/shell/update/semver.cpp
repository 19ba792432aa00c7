/*
 * Parses semantic versions and orders them by precedence. parse_semver cuts the text from the
 * back, first the build metadata, then the pre-release part, until the three core numbers remain,
 * and checks the dot-separated pieces of each part. The comparison relies on those checks, so a
 * SemVer filled in by other means must keep the same rules. Build metadata is stored but has no
 * influence on the order.
 */
#include "shell/update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace dorvex::shell {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The test for empty text is needed because all_of is true for an empty range.
bool is_numeric(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, is_digit);
}

// A numeric part of the core or a numeric pre-release identifier: digits only, no leading zero
// unless it is "0" itself, and it must fit.
result<std::uint64_t> parse_number(std::string_view text) {
    if (!is_numeric(text) || (text.size() > 1 && text.front() == '0')) {
        return fail(errc::parse, "not a version number");
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone do not guarantee a fit: 18446744073709551616 is one more than 64 bits hold and
    // ends here.
    if (ec != std::errc{} || end != text.data() + text.size()) {
        return fail(errc::parse, "version number too large");
    }
    return value;
}

// Empty pieces are kept, so "1..2" gives "1", "" and "2", and empty text gives one empty piece.
// The checks that follow can therefore refuse stray dots.
std::vector<std::string_view> split_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        parts.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// With numeric_strict, an all-digit identifier must pass parse_number, which also refuses one that
// does not fit 64 bits.
bool valid_identifiers(const std::vector<std::string_view>& identifiers, bool numeric_strict) {
    return std::ranges::all_of(identifiers, [numeric_strict](std::string_view id) {
        if (id.empty() || !std::ranges::all_of(id, is_identifier_char)) {
            return false;
        }
        // Pre-release identifiers that are numeric may not carry leading zeros; build ones may.
        return !numeric_strict || !is_numeric(id) || parse_number(id).has_value();
    });
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool a_num = is_numeric(a);
    const bool b_num = is_numeric(b);
    if (a_num && b_num) {
        // Both passed parsing, so neither has leading zeros: the longer one is the larger.
        if (a.size() != b.size()) {
            // "9" against "10" is decided here by 1 < 2; comparing the characters would put "10"
            // first.
            return a.size() <=> b.size();
        }
        // For digits of equal length, character order is the same as numeric order.
        return a.compare(b) <=> 0;
    }
    if (a_num != b_num) {
        // A numeric identifier ranks below one with letters or hyphens, so "1.0.0-2" comes before
        // "1.0.0-beta".
        return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

} // namespace

// Removes every leading lowercase "v", so "vv1.0.0" becomes "1.0.0"; a capital "V" stays and later
// fails as a number.
std::string_view strip_version_prefix(std::string_view text) {
    while (!text.empty() && text.front() == 'v') {
        text.remove_prefix(1);
    }
    return text;
}

result<SemVer> parse_semver(std::string_view text) {
    text = strip_version_prefix(text);
    SemVer version;
    // The plus sign must be handled before the dash, since metadata may contain dashes: in
    // "1.0.0+a-b" the dash does not start a pre-release.
    if (const auto plus = text.find('+'); plus != std::string_view::npos) {
        const auto build = text.substr(plus + 1);
        if (!valid_identifiers(split_dots(build), false)) {
            return fail(errc::parse, "bad build metadata");
        }
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-rc-1.2" gives
    // "rc-1" and "2".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        const auto identifiers = split_dots(text.substr(dash + 1));
        if (!valid_identifiers(identifiers, true)) {
            return fail(errc::parse, "bad pre-release");
        }
        for (const auto id : identifiers) {
            version.pre_release.emplace_back(id);
        }
        text = text.substr(0, dash);
    }
    const auto core = split_dots(text);
    if (core.size() != 3) {
        return fail(errc::parse, "a version has three numbers");
    }
    // Same order as the pieces of the core, so that index i fills the matching field.
    std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto number = parse_number(core[i]);
        if (!number) {
            return std::unexpected(number.error());
        }
        *fields[i] = *number;
    }
    return version;
}

std::strong_ordering semver_precedence(const SemVer& a, const SemVer& b) {
    if (const auto c = a.major <=> b.major; c != 0) {
        return c;
    }
    if (const auto c = a.minor <=> b.minor; c != 0) {
        return c;
    }
    if (const auto c = a.patch <=> b.patch; c != 0) {
        return c;
    }
    // A release ranks above any of its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // True orders after false, so the side without pre-release identifiers is the greater; two
        // releases come out equal.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    const auto common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) {
            return c;
        }
    }
    // When all shared identifiers are equal, the longer list is the greater: "1.0.0-rc" comes
    // before "1.0.0-rc.1".
    return a.pre_release.size() <=> b.pre_release.size();
}

// Equal precedence is not newer, so "1.0.0+2" does not replace "1.0.0+1".
bool is_newer_version(const SemVer& offered, const SemVer& running) {
    return semver_precedence(offered, running) == std::strong_ordering::greater;
}

} // namespace dorvex::shell
