/*
 * Exercises the parsing and verification of minisign public keys and signatures, both with
 * committed files and with files made during the run. One helper walks a folder holding a key, a
 * package and its signatures, and it serves the committed folder as well as one the installed tool
 * has just filled. The tests for malformed input start from a good file and damage a chosen part
 * of it, so a refusal can be traced to that part. Tests that need the external tool call it
 * through the shell and skip themselves when it is absent.
 */
#include "shell/update/minisign.hpp"

#include "fake_services.hpp"
#include "shell/update/updater.hpp"
#include "test_signer.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace dorvex::shell {
namespace {

namespace fs = std::filesystem;
using dorvex::testing::read_text;
using testing::base64;

const fs::path fixtures = DORVEX_UPDATE_FIXTURES;

// The span points into the string and owns nothing, so the string must stay alive and unchanged
// while the span is used. A temporary argument lasts until the end of the calling expression and
// no longer.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What the parser should report for one signature file. An empty version means that the trusted
// comment has no version item, and this also decides which of the package checks below must
// succeed.
struct ToolSignature {
    const char* file;
    SignatureForm form;
    std::optional<std::string_view> version;
};
// Crosses both signature forms with and without a signed version, so a rule that holds for one
// form but not the other shows up.
constexpr ToolSignature tool_signatures[] = {
    {"prehashed-versioned.minisig", SignatureForm::prehashed, "0.2.0"},
    {"prehashed-plain.minisig", SignatureForm::prehashed, std::nullopt},
    {"legacy-versioned.minisig", SignatureForm::legacy, "0.2.0"},
    {"legacy-plain.minisig", SignatureForm::legacy, std::nullopt},
};

// Checks every signature the tool made in `folder` against its key and package.
void expect_tool_signatures_verify(const fs::path& folder) {
    // A failing ASSERT returns from this helper alone. The calling test carries on with its next
    // statement.
    const auto key = parse_public_key_file(read_text(folder / "fixture.pub"));
    ASSERT_TRUE(key.has_value()) << key.error().message;
    const auto package = read_text(folder / "package.bin");
    for (const auto& c : tool_signatures) {
        SCOPED_TRACE(c.file);
        const auto text = read_text(folder / c.file);
        const auto signature = parse_signature_file(text);
        ASSERT_TRUE(signature.has_value()) << signature.error().message;
        EXPECT_EQ(signature->form, c.form);
        EXPECT_EQ(signed_version(signature->trusted_comment), c.version);
        EXPECT_TRUE(verify_minisign(*key, *signature, bytes_of(package)).has_value());
        // As the updater receives it: base64 of the file, announced as "v0.2.0" or "0.2.0".
        EXPECT_TRUE(verify_package(*key, base64(text), "v0.2.0", false, bytes_of(package)).has_value());
        // With the fourth argument true, a signature that names no version is refused, although
        // the same file passed just above with false.
        EXPECT_EQ(verify_package(*key, base64(text), "0.2.0", true, bytes_of(package)).has_value(),
                  c.version.has_value());
        // A signed version must match the announced one even when it is not required: 0.2.0 signed
        // against 0.2.1 announced fails. An unversioned signature has nothing to compare, so it
        // still passes.
        EXPECT_EQ(verify_package(*key, base64(text), "0.2.1", false, bytes_of(package)).has_value(),
                  !c.version.has_value());
    }
    // This signature has to parse, so that the refusals below come from verification and not from
    // a broken file.
    const auto other = parse_signature_file(read_text(folder / "other-key.minisig"));
    ASSERT_TRUE(other.has_value());
    EXPECT_FALSE(verify_minisign(*key, *other, bytes_of(package)).has_value());
    // Another vendor's signature that claims our key identifier still fails on the key itself.
    auto forged = *other;
    forged.key_id = key->key_id;
    EXPECT_FALSE(verify_minisign(*key, forged, bytes_of(package)).has_value());
}

TEST(Minisign, VerifiesTheCommittedSignaturesOfTheMinisignTool) {
    expect_tool_signatures_verify(fixtures);
}

TEST(Minisign, VerifiesSignaturesTheInstalledToolMakesNow) {
    // The shell returns a nonzero status when it cannot find the command, and that is the sign to
    // skip. Its output is discarded to keep the test log short.
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the minisign tool is not installed";
    }
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const auto folder = fs::temp_directory_path() / ("dorvex-minisign-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto script = (fixtures / "make-fixtures.sh").string();
    // The script runs with the temporary folder as its working directory, and the helper then
    // looks there for the key, the package and the signatures. The quotes keep paths with spaces
    // in one piece.
    ASSERT_EQ(std::system(("cd '" + folder.string() + "' && sh '" + script + "'").c_str()), 0);
    expect_tool_signatures_verify(folder);
    // And the tool accepts the committed fixtures, so they are what it really writes.
    for (const auto& c : tool_signatures) {
        // Several signatures belong to one package, so the signature file is named with -x.
        // Without it the tool would look for the package name with .minisig appended.
        const auto command = "minisign -V -q -p '" + (fixtures / "fixture.pub").string() + "' -m '" +
                             (fixtures / "package.bin").string() + "' -x '" + (fixtures / c.file).string() +
                             "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << c.file;
    }
    fs::remove_all(folder);
}

TEST(Minisign, ReadsPublicKeysWhateverTheCommentLineLength) {
    const auto tool_file = read_text(fixtures / "fixture.pub");
    const auto tool_key = parse_public_key_file(tool_file);
    ASSERT_TRUE(tool_key.has_value());
    // The other common layout: a colon in the comment makes two lines of 56 characters (114 bytes).
    const auto key_line = tool_file.substr(tool_file.find('\n') + 1);
    // Takes the 16 characters of the key id from behind the tool's 39-character prefix. With the
    // colon the prefix has 40, so the comment line is 40 + 16 = 56 characters and a newline. The
    // key line is 56 and a newline too, which gives 57 + 57 = 114 bytes.
    const auto long_layout =
        "untrusted comment: minisign public key: " +
        tool_file.substr(std::string("untrusted comment: minisign public key ").size(), 16) + "\n" + key_line;
    ASSERT_EQ(long_layout.size(), 114u);
    const auto long_key = parse_public_key_file(long_layout);
    ASSERT_TRUE(long_key.has_value());
    EXPECT_EQ(long_key->key, tool_key->key);
    // 114 bytes are 38 groups of three, so the base64 is 38 * 4 = 152 characters without padding.
    // A text of 113 bytes also encodes to 152, but with one padding character, so the encoded
    // length does not tell the two layouts apart.
    EXPECT_EQ(base64(long_layout).size(), 152u);
    EXPECT_TRUE(decode_public_key(base64(long_layout)).has_value());
    EXPECT_TRUE(decode_public_key(base64(tool_file)).has_value());
    // The development key that builds trust by default.
    EXPECT_TRUE(parse_public_key_file(read_text(fixtures / "../../../tools/devserver/keys/dev-updater.pub")));
}

TEST(Minisign, RefusesMalformedPublicKeys) {
    const auto good = read_text(fixtures / "fixture.pub");
    const auto comment = good.substr(0, good.find('\n') + 1);
    // The 56 characters hold 42 bytes: a tag of 2, a key id of 8 and a key of 32. The newline
    // stays out, so that the cases below can add their own line endings.
    const auto key_line = good.substr(comment.size(), 56);
    auto wrong_tag = key_line;
    // W is 22 and X is 23 in base64, so one bit flips in the second byte: 0x64, "d", becomes 0x74,
    // "t". The length and the rest of the key stay right, which leaves the tag as the sole reason
    // to refuse.
    wrong_tag[1] = 'X'; // "RW" → "RX": the tag becomes "Et"
    // The two length cases are still well-formed base64: 52 characters decode to 39 bytes and 60
    // characters to 45, where 42 are needed. The decoder would take them, so the size has to be
    // checked after decoding.
    const std::string cases[] = {
        "",
        key_line + "\n",                                 // no comment line
        comment,                                         // no key line
        comment + key_line + "\nextra\n",                // a third line
        comment + key_line.substr(0, 52) + "\n",         // too short
        comment + key_line + "AAAA\n",                   // too long
        comment + "!" + key_line.substr(1) + "\n",       // not base64
        comment + wrong_tag + "\n",                      // another algorithm
        "comment: " + key_line + "\n" + key_line + "\n", // comment without its prefix
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_public_key_file(text).has_value());
    }
    EXPECT_FALSE(decode_public_key("not base64 at all").has_value());
    // The outer base64 is well formed here, so the refusal has to come from the text inside it.
    EXPECT_FALSE(decode_public_key(base64(good + "x")).has_value());
}

TEST(Minisign, RefusesTamperedOrMalformedSignatures) {
    const auto key = parse_public_key_file(read_text(fixtures / "fixture.pub"));
    ASSERT_TRUE(key.has_value());
    const auto package = read_text(fixtures / "package.bin");
    const auto good = read_text(fixtures / "prehashed-versioned.minisig");
    // The unchanged signature must pass with the same key, version and package that the cases
    // below use. Otherwise their refusals would prove nothing.
    ASSERT_TRUE(verify_package(*key, base64(good), "0.2.0", false, bytes_of(package)));

    std::vector<std::string> lines;
    std::istringstream in(good);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // The cases address the lines by index: 0 is the untrusted comment, 1 the signature, 2 the
    // trusted comment and 3 the global signature.
    ASSERT_EQ(lines.size(), 4u);
    auto join = [](std::vector<std::string> l) {
        std::string out;
        for (const auto& line : l) {
            out += line + "\n";
        }
        return out;
    };
    // Works on a copy of the good lines, so the damage done for one case does not reach the next.
    auto with = [&](std::size_t index, std::string line) {
        auto copy = lines;
        copy[index] = std::move(line);
        return join(copy);
    };
    // Swap the algorithm tag: the base64 of "ED" + key id starts "RUS", of "Ed" + key id "RWS".
    auto legacy_tag = lines[1];
    legacy_tag[1] = 'W';
    auto unknown_tag = lines[1];
    // X turns the tag into "Et", which is neither of the two known forms, while the key id and the
    // signature bytes stay as they were.
    unknown_tag[1] = 'X';

    struct Case {
        const char* what;
        std::string signature;
    };
    // The signature line holds 2 + 8 + 64 = 74 bytes in 100 characters. Cut to 96 it is still
    // valid base64, but for 72 bytes, so the decoder alone would not notice. The cases with
    // trailing garbage or an extra empty line leave all four lines intact, so the parser must also
    // refuse whatever follows them.
    const Case cases[] = {
        {"trusted comment changed",
         with(2, "trusted comment: timestamp:1800000000\tfile:package.bin\tversion:0.2.1")},
        {"legacy tag on a prehashed signature", with(1, legacy_tag)},
        {"unknown algorithm tag", with(1, unknown_tag)},
        {"signature line shortened", with(1, lines[1].substr(0, 96))},
        {"global signature damaged", with(3, "A" + lines[3].substr(1))},
        {"global signature too long", with(3, lines[3] + "AAAA")},
        {"signature line not base64", with(1, "*" + lines[1].substr(1))},
        {"trusted comment without its prefix", with(2, "comment: " + lines[2])},
        {"trailing garbage", good + "garbage\n"},
        {"an empty line too many", good + "\n"},
        {"a line missing", join({lines[0], lines[1], lines[2]})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(
            verify_package(*key, base64(c.signature), "0.2.0", false, bytes_of(package)).has_value());
    }
    // Lines ending in CR LF, as a file copied through another system may have, are the same file.
    std::string crlf;
    // The carriage return must not end up in the trusted comment. The global signature covers that
    // text without it, so one stray character there would make verification fail.
    for (const auto& line : lines) {
        crlf += line + "\r\n";
    }
    EXPECT_TRUE(verify_package(*key, base64(crlf), "0.2.0", false, bytes_of(package)).has_value());

    auto changed = package;
    // Flips one bit in the middle, so the package keeps its length and differs in content alone.
    changed[changed.size() / 2] ^= 0x01;
    EXPECT_FALSE(verify_package(*key, base64(good), "0.2.0", false, bytes_of(changed)).has_value());
    // From here the damage is in the outer base64 text and not in the lines it encodes.
    EXPECT_FALSE(verify_package(*key, base64(good) + "AAAA", "0.2.0", false, bytes_of(package)).has_value());
    EXPECT_FALSE(verify_package(*key, "%%%", "0.2.0", false, bytes_of(package)).has_value());
    EXPECT_FALSE(verify_package(*key, "", "0.2.0", false, bytes_of(package)).has_value());
}

TEST(Minisign, TestSignerWritesWhatTheToolReads) {
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "the minisign tool is not installed";
    }
    const testing::TestSigner signer;
    const auto folder = fs::temp_directory_path() / ("dorvex-signer-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Each stream is a temporary that closes its file at the end of the statement, so the contents
    // are on disk before the tool reads them.
    std::ofstream(folder / "key.pub") << signer.public_key_file();
    std::ofstream(folder / "package") << "package bytes";
    for (const auto form : {SignatureForm::prehashed, SignatureForm::legacy}) {
        // Both forms are written under the same name in turn. It is the package name plus
        // .minisig, which is where the tool looks when no signature file is named.
        std::ofstream(folder / "package.minisig", std::ios::trunc)
            << signer.sign("package bytes", form, "timestamp:1\tversion:1.0.0");
        const auto command = "cd '" + folder.string() + "' && minisign -V -q -p key.pub -m package";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    fs::remove_all(folder);
}

TEST(Minisign, FindsTheVersionItemOfATrustedComment) {
    // Items are separated by tabs, and an item counts when it starts with "version:", so
    // "myversion:" does not match. Leading v letters are dropped from the value, even two of them:
    // "vv1.0.0-rc.1" gives "1.0.0-rc.1".
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"timestamp:1\tfile:x\tversion:0.2.0", "0.2.0"},
        {"version:vv1.0.0-rc.1", "1.0.0-rc.1"},
        {"timestamp:1\tfile:x", std::nullopt},
        {"timestamp:1 version:0.2.0", std::nullopt}, // a space does not separate items
        {"myversion:0.2.0", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [comment, version] : cases) {
        SCOPED_TRACE(comment);
        EXPECT_EQ(signed_version(comment), version);
    }
}

} // namespace
} // namespace dorvex::shell
