// Update packages are trusted through minisign files: the public key compiled in, and the signature
// the update server announces. The input holds a public-key file, a signature file, the announced
// version and the package, separated by lines of "--". Both files are read as text and in the
// base64 form the updater receives; a package passes verify_package only when its signature verifies
// under the key and names no other version than the announced one.

#include "shell/update/minisign.hpp"

#include "fuzz_support.hpp"
#include "shell/update/semver.hpp"
#include "shell/update/updater.hpp"

#include <sodium.h>

namespace {

std::string base64(std::string_view text) {
    std::string out(sodium_base64_ENCODED_LEN(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back(); // the terminating NUL
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace dorvex::shell;
    dorvex::fuzzing::Fields fields(dorvex::fuzzing::as_text(data, size));
    const auto key_file = fields.next();
    const auto signature_file = fields.next();
    const auto announced = fields.next();
    const auto package = dorvex::fuzzing::as_bytes(fields.rest());

    const auto key = parse_public_key_file(key_file);
    const auto signature = parse_signature_file(signature_file);
    // The base64 forms read the same files.
    const auto key_again = decode_public_key(base64(key_file));
    const auto signature_again = decode_signature(base64(signature_file));
    fuzz_require(key.has_value() == key_again.has_value());
    fuzz_require(signature.has_value() == signature_again.has_value());
    // Base64 of something else than a file is refused, never misread.
    (void)decode_public_key(key_file);
    (void)decode_signature(signature_file);

    if (signature) {
        if (const auto version = signed_version(signature->trusted_comment)) {
            fuzz_require(!version->starts_with('v'));
        }
    }
    if (!key || !signature)
        return 0;

    const auto verified = verify_minisign(*key, *signature, package);
    if (verified)
        fuzz_require(key->key_id == signature->key_id);
    for (const bool require_version : {false, true}) {
        const auto accepted =
            verify_package(*key, base64(signature_file), announced, require_version, package);
        if (!accepted)
            continue;
        fuzz_require(verified);
        const auto version = signed_version(signature->trusted_comment);
        if (require_version)
            fuzz_require(version.has_value());
        if (version)
            fuzz_require(*version == strip_version_prefix(announced));
    }
    return 0;
}
