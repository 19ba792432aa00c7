#include "platform/posix_services.hpp"
#include "posix_io.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sodium.h>
#include <unistd.h>

namespace dorvex::platform {
namespace {

constexpr std::size_t key_size = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tag_size = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Bound into every blob so that a blob made by another program under the same key never opens here.
constexpr std::string_view associated_data = "com.dorvex.shell data protection v1";

// The texts the callers know; the details of a failure stay out of them on purpose, as they do with
// the system's own data protection.
constexpr const char* too_large_text = "device key too large";
constexpr const char* failed_text = "DPAPI failed";

// The user's key, wiped when it goes out of scope.
struct Key {
    std::array<std::uint8_t, key_size> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

enum class ReadOutcome { read, absent, failed };

ReadOutcome read_key(const std::filesystem::path& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ReadOutcome::absent : ReadOutcome::failed;
    }
    // One byte more than a key, so that a longer (damaged) file is noticed rather than cut short.
    std::array<std::uint8_t, key_size + 1> buffer{};
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    const bool whole = filled == key_size;
    if (whole) {
        std::copy_n(buffer.begin(), key_size, key.bytes.begin());
    }
    sodium_memzero(buffer.data(), buffer.size());
    // A damaged key file is never replaced: every blob sealed under the old key would be lost with it.
    return whole ? ReadOutcome::read : ReadOutcome::failed;
}

// Makes a new key file. Two processes may race here; link() lets exactly one key win, and the loser
// reads the winner's key.
bool create_key(const std::filesystem::path& path) {
    if (!posix::make_private_folders(path.parent_path()) ||
        !posix::check_private_folder(path.parent_path(), posix::missing_folder::refused)) {
        return false;
    }
    Key key;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // created 0600
    if (fd < 0) {
        return false;
    }
    const bool written = posix::write_all(fd, key.bytes, temporary).has_value() && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const bool linked =
        written && closed && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    return linked && posix::sync_folder(path.parent_path()).has_value();
}

bool load_or_create_key(const std::filesystem::path& path, Key& key) {
    // A key in a folder another user can change may be theirs: nothing sealed under it is private.
    if (!posix::check_private_folder(path.parent_path(), posix::missing_folder::allowed)) {
        return false;
    }
    switch (read_key(path, key)) {
    case ReadOutcome::read:
        return true;
    case ReadOutcome::failed:
        return false;
    case ReadOutcome::absent:
        break;
    }
    return create_key(path) && read_key(path, key) == ReadOutcome::read;
}

class SodiumDataProtection final : public DataProtection {
public:
    explicit SodiumDataProtection(std::optional<std::filesystem::path> key_file)
        : m_key_file(std::move(key_file)) {}

    result<bytes> protect(std::span<const std::uint8_t> plain) override {
        if (plain.size() >= (std::uint64_t{1} << 32u)) {
            return fail(errc::invalid_argument, too_large_text);
        }
        Key key;
        if (!user_key(key)) {
            return fail(errc::crypto, failed_text);
        }
        bytes sealed(nonce_size + plain.size() + tag_size);
        randombytes_buf(sealed.data(), nonce_size);
        unsigned long long sealed_size = 0;
        if (crypto_aead_xchacha20poly1305_ietf_encrypt(
                sealed.data() + nonce_size, &sealed_size, plain.data(), plain.size(),
                reinterpret_cast<const unsigned char*>(associated_data.data()), associated_data.size(),
                nullptr, sealed.data(), key.bytes.data()) != 0) {
            return fail(errc::crypto, failed_text);
        }
        sealed.resize(nonce_size + static_cast<std::size_t>(sealed_size));
        return sealed;
    }

    result<bytes> unprotect(std::span<const std::uint8_t> sealed) override {
        if (sealed.size() >= (std::uint64_t{1} << 32u)) {
            return fail(errc::invalid_argument, too_large_text);
        }
        if (sealed.size() < nonce_size + tag_size) {
            return fail(errc::crypto, failed_text);
        }
        Key key;
        if (!user_key(key)) {
            return fail(errc::crypto, failed_text);
        }
        bytes plain(sealed.size() - nonce_size - tag_size);
        unsigned long long plain_size = 0;
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(
                plain.data(), &plain_size, nullptr, sealed.data() + nonce_size, sealed.size() - nonce_size,
                reinterpret_cast<const unsigned char*>(associated_data.data()), associated_data.size(),
                sealed.data(), key.bytes.data()) != 0) {
            return fail(errc::crypto, failed_text);
        }
        plain.resize(static_cast<std::size_t>(plain_size));
        return plain;
    }

private:
    // The key is read for each call and wiped after it, so that it does not sit in memory for the
    // whole run; a key file made by another process meanwhile is picked up as well.
    bool user_key(Key& key) {
        if (sodium_init() < 0) {
            return false;
        }
        std::filesystem::path path;
        if (m_key_file) {
            path = *m_key_file;
        } else {
            auto base = posix::xdg_folder("XDG_CONFIG_HOME", ".config");
            if (!base) {
                return false;
            }
            path = *base / data_folder_name / "data-protection.key";
        }
        return load_or_create_key(path, key);
    }

    std::optional<std::filesystem::path> m_key_file;
};

} // namespace

std::unique_ptr<DataProtection> make_data_protection(std::optional<std::filesystem::path> key_file) {
    return std::make_unique<SodiumDataProtection>(std::move(key_file));
}

} // namespace dorvex::platform
