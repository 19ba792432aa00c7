#include "base/build_settings.hpp"
#include "files.hpp"
#include "platform/install_kind.hpp"
#include "shell/commands/update_task.hpp"
#include "shell/core/context.hpp"
#include "shell/update/manifest.hpp"
#include "shell/update/semver.hpp"
#include "shell/update/updater.hpp"
#include "temp_folder.hpp"
#include "temp_services.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

// Reduces the comparison to -1, 0 or 1, so that tests can compare it with plain numbers. It uses
// EXPECT because gtest's ASSERT macros need a function that returns void. Pass only texts that
// parse, since the failed check does not end the function.
int order(std::string_view a, std::string_view b) {
    const auto x = parse_semver(a);
    const auto y = parse_semver(b);
    EXPECT_TRUE(x.has_value()) << a;
    EXPECT_TRUE(y.has_value()) << b;
    const auto c = semver_precedence(*x, *y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A text comparison would put 0.1.10 before 0.1.5 and beta.11 before beta.2. In a pre-release, a
// number ranks below a word, as alpha.1 does below alpha.beta, and the release itself ranks above
// all its pre-releases. The last major number is 2^64 - 1, the largest that fits 64 bits.
TEST(SemVer, OrdersByPrecedence) {
    // Each version ranks below the next, as in the SemVer 2.0.0 example chain, plus numeric cases
    // that a text comparison would get wrong.
    const char* chain[] = {"0.1.5",
                           "0.1.10",
                           "0.2.0",
                           "0.10.0",
                           "1.0.0-alpha",
                           "1.0.0-alpha.1",
                           "1.0.0-alpha.beta",
                           "1.0.0-beta",
                           "1.0.0-beta.2",
                           "1.0.0-beta.11",
                           "1.0.0-rc.1",
                           "1.0.0",
                           "2.0.0",
                           "10.0.0",
                           "18446744073709551615.0.0"};
    // Fifteen versions give fourteen neighbouring pairs. Each pair is compared both ways, so a
    // comparison that gave the same answer for either order would fail.
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        SCOPED_TRACE(std::string(chain[i]) + " < " + chain[i + 1]);
        EXPECT_EQ(order(chain[i], chain[i + 1]), -1);
        EXPECT_EQ(order(chain[i + 1], chain[i]), 1);
    }
    // Build metadata and leading "v" characters take no part in precedence.
    EXPECT_EQ(order("1.0.0+build.1", "1.0.0+build.2"), 0);
    EXPECT_EQ(order("vv1.0.0", "1.0.0"), 0);
    EXPECT_EQ(order("1.0.0-rc.1+x", "1.0.0-rc.1"), 0);
    // Equal versions are not newer, even when only one of them has the "v". Otherwise the
    // installed version would be offered again.
    EXPECT_FALSE(is_newer_version(*parse_semver("v0.1.5"), *parse_semver("0.1.5")));
    EXPECT_TRUE(is_newer_version(*parse_semver("v0.2.0"), *parse_semver("0.1.5")));
}

TEST(SemVer, RefusesWhatIsNoSemanticVersion) {
    // 18446744073709551616 is 2^64, one more than the largest accepted number, and must be refused
    // rather than wrap around to 0. Only a small "v" is skipped in front, so "V1.0.0" fails, and
    // "v" alone leaves nothing to parse.
    for (const char* text : {"",
                             "v",
                             "1",
                             "1.0",
                             "1.0.0.0",
                             "01.0.0",
                             "1.00.0",
                             "1.0.0-",
                             "1.0.0-01",
                             "1.0.0-a..b",
                             "1.0.0+",
                             "1.0.0+a..b",
                             "1.0.0-a_b",
                             " 1.0.0",
                             "1.0.0 ",
                             "V1.0.0",
                             "-1.0.0",
                             "1.-1.0",
                             "18446744073709551616.0.0",
                             "1.0.0-ä"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_semver(text).has_value());
    }
    // Leading zeros are allowed in build metadata, and "0" is a number.
    EXPECT_TRUE(parse_semver("0.0.0-0+001").has_value());
}

// Its parts give the platform key linux-x86_64-run and, without the bundle type, linux-x86_64.
const PlatformTarget linux_run{"linux", "x86_64", "run"};

TEST(Manifest, ReadsBothFormsAndPrefersTheKeyWithTheBundleType) {
    struct Case {
        const char* what;
        const char* text;
        const char* url;
    };
    // The URLs differ within a manifest, so the result shows which entry was taken. In the second
    // case the top-level signature is "top", so expecting "s" also proves that the signature comes
    // from the same entry as the URL.
    const Case cases[] = {
        {"single platform, leading v",
         R"({"version":"v0.2.0","notes":"n","pub_date":"2026-12-01T10:00:00Z","url":"https://h/p.run","signature":"s"})",
         "https://h/p.run"},
        {"per platform, both keys",
         R"({"version":"0.2.0","url":"https://h/top","signature":"top","platforms":{
             "linux-x86_64":{"url":"https://h/plain","signature":"s"},
             "linux-x86_64-run":{"url":"https://h/run","signature":"s"}}})",
         "https://h/run"},
        {"per platform, only the key without bundle type",
         R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://h/plain","signature":"s"}}})",
         "https://h/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto manifest = parse_manifest(c.text, linux_run);
        ASSERT_TRUE(manifest.has_value()) << manifest.error().message;
        EXPECT_EQ(manifest->version, "0.2.0");
        EXPECT_EQ(manifest->url, c.url);
        EXPECT_EQ(manifest->signature, "s");
    }
}

TEST(Manifest, RefusesEveryOtherShape) {
    // Once a platforms object is present, the top-level URL is no fallback: the row that has both
    // but lists only a deb entry is refused. Optional fields still need the right type, as the row
    // with a number for notes shows, and text after a complete object spoils the whole manifest.
    const char* cases[] = {
        "",
        "not json",
        "[]",
        R"("0.2.0")",
        R"({"version":"0.2.0","url":"https://h/p","signature":"s"} trailing)",
        R"({"url":"https://h/p","signature":"s"})",
        R"({"version":2,"url":"https://h/p","signature":"s"})",
        R"({"version":"two","url":"https://h/p","signature":"s"})",
        R"({"version":"0.2.0","signature":"s"})",
        R"({"version":"0.2.0","url":"https://h/p"})",
        R"({"version":"0.2.0","url":"https://h/p","signature":7})",
        R"({"version":"0.2.0","url":"relative/p","signature":"s"})",
        R"({"version":"0.2.0","url":"https://h/p","signature":"s","notes":5})",
        R"({"version":"0.2.0","platforms":[]})",
        R"({"version":"0.2.0","platforms":{}})",
        R"({"version":"0.2.0","url":"https://h/p","signature":"s","platforms":{"linux-x86_64-deb":{"url":"https://h/d","signature":"s"}}})",
        R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://h/w","signature":"s"}}})",
        R"({"version":"0.2.0","platforms":{"linux-x86_64-run":"https://h/p"}})",
        R"({"version":"0.2.0","platforms":{"linux-x86_64-run":{"url":"https://h/p"}}})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_manifest(text, linux_run).has_value());
    }
}

TEST(UpdaterSettings, ReadsTheEndpointsAndSubstitutesTemplateVariables) {
    const auto config = updater_config_from_settings(
        R"({"plugins":{"updater":{"endpoints":["https://a/x","https://b/y"],"pubkey":"k","allowDowngrades":true}}})");
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->endpoints, (std::vector<std::string>{"https://a/x", "https://b/y"}));
    EXPECT_TRUE(config->allow_downgrades);
    // The document does not mention this setting, so a missing one reads as false.
    EXPECT_FALSE(config->require_signed_version);
    for (const char* bad :
         {"{}", R"({"plugins":{"updater":{}}})", R"({"plugins":{"updater":{"endpoints":[1]}}})",
          R"({"plugins":{"updater":{"endpoints":[],"allowDowngrades":"yes"}}})", "nope"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(updater_config_from_settings(bad).has_value());
    }
    EXPECT_EQ(substitute_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}?b={{bundle_type}}",
                                  "0.1.5", linux_run),
              "https://h/linux/x86_64/0.1.5?b=run");
    // Encoded braces count in upper and lower case hex, so %7B and %7b both work. A name that is
    // not known stays in the URL as written and is not replaced by nothing.
    EXPECT_EQ(
        substitute_endpoint("https://h/%7B%7Btarget%7D%7D-%7b%7barch%7d%7d/{{unknown}}", "0.1.5", linux_run),
        "https://h/linux-x86_64/{{unknown}}");
}

// The settings document and the key compiled into this program make a working updater: https
// endpoints only, and a key that parses.
TEST(UpdaterSettings, TheBuiltInSettingsMakeAnUpdater) {
    // Declared before the context, which holds a view of the services. Locals are destroyed in
    // reverse order, so the services outlive that view.
    dorvex::testing::TempServices services;
    ShellContext context{.config = build_config(), .services = services.view()};
    const auto config = updater_config_from_settings(context.config.settings_document);
    ASSERT_TRUE(config.has_value()) << config.error().message;
    // The document follows the build settings: one endpoint on the server origin, and signed
    // versions required whenever the build says so (always in release builds).
    std::string origin(build::server_origin_setting);
    while (origin.ends_with('/')) {
        origin.pop_back();
    }
    EXPECT_EQ(config->endpoints, std::vector<std::string>{origin + "/download/latest.json"});
    EXPECT_EQ(config->require_signed_version, build::require_signed_version);
    EXPECT_TRUE(build::development || build::require_signed_version);
    // Starts from the whole context and not from the config read above, so the built-in key and
    // endpoints go through the same path as in the program.
    const auto updater = build_program_updater(context);
    EXPECT_TRUE(updater.has_value()) << updater.error().message;
}

// How the program was installed decides whether it updates itself: read from the marker its installer
// wrote beside it, never guessed from where it lies.
TEST(UpdaterSettings, OnlyAProgramThatInstallsItselfGetsAnUpdater) {
    using K = platform::InstallKind;
    struct Case {
        const char* marker; // nullptr: no marker file
        K kind;
        bool updates_itself;
    };
    const Case cases[] = {
        {"user\n", K::per_user, true},        {nullptr, K::unmarked, true},
        {"system\n", K::system_wide, false},  {"deb\n", K::package_manager, false},
        {"debian\n", K::unrecognised, false}, {"", K::unrecognised, false},
    };
    dorvex::testing::TempFolder folder;
    dorvex::testing::TempServices services;
    ShellContext context{.config = build_config(), .services = services.view()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker != nullptr ? c.marker : "no marker");
        std::filesystem::remove(folder / "install-kind");
        if (c.marker != nullptr) {
            dorvex::testing::write_text(folder / "install-kind", c.marker);
        }
        const auto kind = platform::install_kind_of(folder / "Dorvex");
        EXPECT_EQ(kind, c.kind);
        const auto updater = build_program_updater(context, kind);
        EXPECT_EQ(updater.has_value(), c.updates_itself);
        if (!updater) {
            EXPECT_EQ(updater.error().code, errc::refused);
        }
    }
    // A folder in the marker's place is not a marker.
    std::filesystem::remove(folder / "install-kind");
    std::filesystem::create_directory(folder / "install-kind");
    EXPECT_EQ(platform::install_kind_of(folder / "Dorvex"), K::unrecognised);
}

} // namespace
} // namespace dorvex::shell
