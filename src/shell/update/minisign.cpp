/*
 * Parses minisign public keys and signatures and verifies package bytes against them with
 * libsodium. The decode functions unwrap a whole file that was itself base64-encoded and pass the
 * text to the matching parse function, which checks the line layout and decodes the fields.
 * verify_minisign then checks the key id, the package signature and the signature over the trusted
 * comment, in that order. signed_version reads a version out of that comment, so its answer is
 * backed by the key only after verify_minisign has succeeded.
 */
#include "shell/update/minisign.hpp"

#include "shell/update/semver.hpp"

#include <algorithm>
#include <cstring>
#include <sodium.h>
#include <vector>

namespace dorvex::shell {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The space belongs to the prefix: the text after it goes into a signed message, where one extra
// byte would make verification fail.
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Strict standard base64 with padding: every character must belong to the text, and the decoded
// length must be exactly what the caller expects when it names one.
result<std::vector<std::uint8_t>> base64_decode(std::string_view text,
                                                std::optional<std::size_t> expected = {}) {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure and repeated calls do no harm.
    if (sodium_init() < 0) {
        return fail(errc::crypto, "libsodium could not start");
    }
    // Four characters decode to at most three bytes, and the extra three cover the rounding: 56
    // characters reserve 45 bytes for the 42 of a key.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Because an end pointer is passed, libsodium may stop at a foreign character and still report
    // success. Comparing end with the end of the text is what refuses such input.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return fail(errc::parse, "not base64");
    }
    out.resize(length);
    if (expected && length != *expected) {
        return fail(errc::parse, "wrong decoded length");
    }
    return out;
}

// Splits a file into its lines. A final line feed is optional; anything after the expected lines
// (trailing garbage, an extra line) makes the file invalid.
result<std::vector<std::string_view>> split_lines(std::string_view text, std::size_t count) {
    // The lines are views into text, so the caller's buffer must outlive them.
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < count) {
        const auto feed = text.find('\n');
        auto line = text.substr(0, feed);
        text = feed == std::string_view::npos ? std::string_view{} : text.substr(feed + 1);
        // The carriage return of a CRLF file is dropped; left in place it would break the base64
        // lines and change the signed comment.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
    }
    // With count 2, "a\nb\n" is consumed completely, while "a\nb\n\n" leaves one line feed over
    // and fails.
    if (lines.size() != count || !text.empty()) {
        return fail(errc::parse, "wrong number of lines");
    }
    return lines;
}

// The length comes from the destination, so from must hold at least N bytes. The callers ensure
// this by fixing the decoded length first.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::span<const std::uint8_t> from) {
    std::memcpy(out.data(), from.data(), N);
}

} // namespace

result<MinisignPublicKey> parse_public_key_file(std::string_view text) {
    const auto lines = split_lines(text, 2);
    if (!lines) {
        return std::unexpected(lines.error());
    }
    if (!(*lines)[0].starts_with(untrusted_prefix)) {
        return fail(errc::parse, "public key without its comment line");
    }
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key.
    const auto raw = base64_decode((*lines)[1], 42);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    if ((*raw)[0] != 'E' || (*raw)[1] != 'd') {
        return fail(errc::parse, "not an Ed25519 minisign key");
    }
    MinisignPublicKey key;
    copy_into(key.key_id, std::span(*raw).subspan(2, 8));
    copy_into(key.key, std::span(*raw).subspan(10, 32));
    return key;
}

result<MinisignSignature> parse_signature_file(std::string_view text) {
    const auto lines = split_lines(text, 4);
    if (!lines) {
        return std::unexpected(lines.error());
    }
    const auto& l = *lines;
    if (!l[0].starts_with(untrusted_prefix) || !l[2].starts_with(trusted_prefix)) {
        return fail(errc::parse, "signature without its comment lines");
    }
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
    // signature below has no header, only its 64 bytes.
    const auto raw = base64_decode(l[1], 74);
    if (!raw) {
        return std::unexpected(raw.error());
    }
    const auto global = base64_decode(l[3], 64);
    if (!global) {
        return std::unexpected(global.error());
    }
    MinisignSignature signature;
    // The case of the second letter decides what was signed: "ED" means a hash of the package,
    // "Ed" the package bytes themselves.
    if ((*raw)[0] == 'E' && (*raw)[1] == 'D') {
        signature.form = SignatureForm::prehashed;
    } else if ((*raw)[0] == 'E' && (*raw)[1] == 'd') {
        signature.form = SignatureForm::legacy;
    } else {
        return fail(errc::parse, "unknown signature algorithm");
    }
    copy_into(signature.key_id, std::span(*raw).subspan(2, 8));
    copy_into(signature.signature, std::span(*raw).subspan(10, 64));
    // Kept byte for byte after the prefix, because verify_minisign rebuilds the signed message
    // from it.
    signature.trusted_comment = std::string(l[2].substr(trusted_prefix.size()));
    copy_into(signature.global_signature, *global);
    return signature;
}

result<MinisignPublicKey> decode_public_key(std::string_view base64_file) {
    const auto text = base64_decode(base64_file);
    if (!text) {
        return std::unexpected(text.error());
    }
    // The view borrows from text, which stays alive during the call; the returned key owns copies
    // of its bytes.
    return parse_public_key_file(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

result<MinisignSignature> decode_signature(std::string_view base64_file) {
    const auto text = base64_decode(base64_file);
    if (!text) {
        return std::unexpected(text.error());
    }
    return parse_signature_file(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
}

result<> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                         std::span<const std::uint8_t> data) {
    if (sodium_init() < 0) {
        return fail(errc::crypto, "libsodium could not start");
    }
    // The id only tells early that the wrong key is in use. Neither signature covers it, so a
    // match proves nothing until the checks below pass.
    if (signature.key_id != key.key_id) {
        return fail(errc::crypto, "signed with another key");
    }
    int verified = -1;
    if (signature.form == SignatureForm::prehashed) {
        // The digest must have the full 64 bytes: BLAKE2b takes the output length into the hash,
        // so a shorter one is a different value and not a prefix.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
        crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
        verified =
            crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(), key.key.data());
    } else {
        verified =
            crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data());
    }
    if (verified != 0) {
        return fail(errc::crypto, "the signature does not match the package");
    }
    // The second signature covers the 64 signature bytes followed by the comment. This ties the
    // comment to this package, so one taken from another signature file does not verify.
    std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                    global_message.size(), key.key.data()) != 0) {
        return fail(errc::crypto, "the trusted comment is not signed");
    }
    return {};
}

// Items are separated by tabs, and the first one starting with "version:" wins:
// "file:a\tversion:v1.2.0" gives "1.2.0". The result is a view into the argument and is not
// checked as a version; "version:" with nothing after it gives an empty view, not nullopt.
std::optional<std::string_view> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view item_prefix = "version:";
    while (true) {
        const auto tab = trusted_comment.find('\t');
        const auto item = trusted_comment.substr(0, tab);
        if (item.starts_with(item_prefix)) {
            return strip_version_prefix(item.substr(item_prefix.size()));
        }
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        trusted_comment.remove_prefix(tab + 1);
    }
}

} // namespace dorvex::shell
