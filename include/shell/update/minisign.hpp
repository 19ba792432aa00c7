#pragma once

#include "base/result.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dorvex::shell {

// A minisign public key: the key line of a public-key file ("Ed", key identifier, Ed25519 key).
struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// "ED" signs the BLAKE2b-512 hash of the file; "Ed" (the legacy form) signs the file itself.
enum class SignatureForm { prehashed, legacy };

struct MinisignSignature {
    SignatureForm form = SignatureForm::prehashed;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment; // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// Parse the text of the files the minisign tool writes. Lines are read as lines (an optional "\r"
// before each line feed, an optional final line feed) rather than at fixed offsets, because the
// tools that write these files do not agree on the length of the comment line.
[[nodiscard]] result<MinisignPublicKey> parse_public_key_file(std::string_view text);
[[nodiscard]] result<MinisignSignature> parse_signature_file(std::string_view text);

// The same, for the forms in which the updater receives them: base64 of the whole file.
[[nodiscard]] result<MinisignPublicKey> decode_public_key(std::string_view base64_file);
[[nodiscard]] result<MinisignSignature> decode_signature(std::string_view base64_file);

// Checks that the key identifiers match, that the signature covers `data` (or its hash), and that
// the global signature covers the signature and the trusted comment, so that the comment cannot be
// swapped for another one.
[[nodiscard]] result<> verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                                       std::span<const std::uint8_t> data);

// The value of the trusted comment's "version:" item (items are separated by tabs), without
// leading "v" characters; nothing when the comment names no version.
[[nodiscard]] std::optional<std::string_view> signed_version(std::string_view trusted_comment);

} // namespace dorvex::shell
