#include "platform/posix_services.hpp"
#include "platform/secret_store.hpp"
#include "posix_io.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sodium.h>
#include <string_view>
#include <unistd.h>

namespace dorvex::platform {
namespace {

constexpr std::size_t key_size = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tag_size = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(key_size == StoreKey::size);

// Bound into every blob so that a blob made by another program under the same key never opens here.
constexpr std::string_view associated_data = "com.dorvex.shell data protection v1";

// What the key file holds once its key has moved into the secret store. Not 32 bytes long, so that
// an earlier version of the program takes it for a damaged key and fails rather than making a new
// key (which would cost the saved login and the device identity).
constexpr std::string_view moved_marker = "dorvex: the key is kept in the desktop's secret store\n";

// The texts the callers know; the details of a failure stay out of them on purpose, as they do with
// the system's own data protection.
constexpr const char* too_large_text = "device key too large";
constexpr const char* failed_text = "DPAPI failed";

using Key = StoreKey;

enum class KeyFile { key, moved, absent, failed };

KeyFile read_key_file(const std::filesystem::path& path, Key& key) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? KeyFile::absent : KeyFile::failed;
    }
    // One byte more than the longest content known, so that a longer (damaged) file is noticed
    // rather than cut short.
    std::array<std::uint8_t, std::max(key_size, moved_marker.size()) + 1> buffer{};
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
    KeyFile found = KeyFile::failed;
    if (filled == key_size) {
        std::copy_n(buffer.begin(), key_size, key.bytes.begin());
        found = KeyFile::key;
    } else if (std::string_view(reinterpret_cast<const char*>(buffer.data()), filled) == moved_marker) {
        found = KeyFile::moved;
    }
    sodium_memzero(buffer.data(), buffer.size());
    // A damaged key file is never replaced: every blob sealed under the old key would be lost with it.
    return found;
}

bool private_folder_for(const std::filesystem::path& path) {
    return posix::make_private_folders(path.parent_path()) &&
           posix::check_private_folder(path.parent_path(), posix::missing_folder::refused);
}

// Makes a new key file. Two processes may race here; link() lets exactly one key win, and the loser
// reads the winner's key.
bool create_key_file(const std::filesystem::path& path) {
    if (!private_folder_for(path)) {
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

// Puts the marker where the key file was and overwrites the key's old bytes on the disk, as far as the
// file system lets a program do that (a journal, a copy-on-write file system or the disk's own
// remapping may still hold them). The marker goes in first by a rename, so the path never holds
// anything but the key or the marker, whatever moment the program is stopped at.
void replace_key_file_by_marker(const std::filesystem::path& path) {
    const int old_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (!private_folder_for(path) ||
        !store_file_atomically(path, std::span(reinterpret_cast<const std::uint8_t*>(moved_marker.data()),
                                               moved_marker.size()))) {
        if (old_fd >= 0) {
            ::close(old_fd);
        }
        return;
    }
    if (old_fd >= 0) {
        const std::array<std::uint8_t, key_size> zeros{};
        if (::pwrite(old_fd, zeros.data(), zeros.size(), 0) == static_cast<ssize_t>(zeros.size())) {
            (void)::fdatasync(old_fd);
        }
        ::close(old_fd);
    }
}

// The keys one call uses: the one that seals, and possibly a second one that opens blobs sealed
// before (a key file that differs from the store's key: which of the two sealed a stored file cannot
// be told, so neither is thrown away).
struct Keys {
    Key sealing;
    Key older;
    bool has_older = false;
};

class SodiumDataProtection final : public DataProtection {
public:
    SodiumDataProtection(std::optional<std::filesystem::path> key_file, std::unique_ptr<SecretStore> store)
        : m_key_file(std::move(key_file)), m_store(std::move(store)) {}

    result<bytes> protect(std::span<const std::uint8_t> plain) override {
        if (plain.size() >= (std::uint64_t{1} << 32u)) {
            return fail(errc::invalid_argument, too_large_text);
        }
        Keys keys;
        if (!user_keys(keys)) {
            return fail(errc::crypto, failed_text);
        }
        bytes sealed(nonce_size + plain.size() + tag_size);
        randombytes_buf(sealed.data(), nonce_size);
        unsigned long long sealed_size = 0;
        if (crypto_aead_xchacha20poly1305_ietf_encrypt(
                sealed.data() + nonce_size, &sealed_size, plain.data(), plain.size(),
                reinterpret_cast<const unsigned char*>(associated_data.data()), associated_data.size(),
                nullptr, sealed.data(), keys.sealing.bytes.data()) != 0) {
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
        Keys keys;
        if (!user_keys(keys)) {
            return fail(errc::crypto, failed_text);
        }
        bytes plain(sealed.size() - nonce_size - tag_size);
        for (const Key* key : {&keys.sealing, keys.has_older ? &keys.older : nullptr}) {
            unsigned long long plain_size = 0;
            if (key != nullptr && crypto_aead_xchacha20poly1305_ietf_decrypt(
                                      plain.data(), &plain_size, nullptr, sealed.data() + nonce_size,
                                      sealed.size() - nonce_size,
                                      reinterpret_cast<const unsigned char*>(associated_data.data()),
                                      associated_data.size(), sealed.data(), key->bytes.data()) == 0) {
                plain.resize(static_cast<std::size_t>(plain_size));
                return plain;
            }
        }
        return fail(errc::crypto, failed_text);
    }

private:
    // The keys are fetched for each call and wiped after it, so that they do not sit in memory for
    // the whole run; a key made by another process meanwhile is picked up as well.
    bool user_keys(Keys& keys) {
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
        // A key in a folder another user can change may be theirs: nothing sealed under it is private.
        if (!posix::check_private_folder(path.parent_path(), posix::missing_folder::allowed)) {
            return false;
        }
        if (!m_store) {
            return file_key(path, keys.sealing);
        }
        // Finding the key and, where the store has none, putting one there is one step for this
        // process: two calls that both made a key would each seal under their own, and the one kept
        // second would win. Nothing else takes this lock, and each call to the store is bounded.
        const std::scoped_lock lock(m_store_mutex);
        return store_keys(path, keys);
    }

    // Without a secret store: the key file, made on first use.
    static bool file_key(const std::filesystem::path& path, Key& key) {
        switch (read_key_file(path, key)) {
        case KeyFile::key:
            return true;
        case KeyFile::moved:
        case KeyFile::failed:
            return false;
        case KeyFile::absent:
            break;
        }
        return create_key_file(path) && read_key_file(path, key) == KeyFile::key;
    }

    bool store_keys(const std::filesystem::path& path, Keys& keys) {
        Key from_file;
        const KeyFile file = read_key_file(path, from_file);
        if (file == KeyFile::failed) {
            return false;
        }
        const auto found = m_store->find_key(keys.sealing);
        if (!found) {
            // The store did not answer. A key that moved there stays out of reach until it does; a
            // key that never moved is still in its file.
            return file != KeyFile::moved && file_key(path, keys.sealing);
        }
        if (*found) {
            if (file == KeyFile::key) {
                if (sodium_memcmp(from_file.bytes.data(), keys.sealing.bytes.data(), key_size) == 0) {
                    // A move that was stopped before the file was replaced.
                    replace_key_file_by_marker(path);
                } else {
                    std::copy_n(from_file.bytes.begin(), key_size, keys.older.bytes.begin());
                    keys.has_older = true;
                }
            } else if (file == KeyFile::absent) {
                // Without the marker a later run that finds no store would make a key of its own.
                replace_key_file_by_marker(path);
            }
            return true;
        }
        // The store answered and holds no key: the file's key moves there, or a new key is made there
        // (also when the file says the key had moved: the store has lost it, and only a new key lets
        // the user sign in again).
        if (file == KeyFile::key) {
            std::copy_n(from_file.bytes.begin(), key_size, keys.sealing.bytes.begin());
        } else {
            randombytes_buf(keys.sealing.bytes.data(), key_size);
        }
        Key kept;
        const bool moved = m_store->keep_key(keys.sealing.bytes) && m_store->find_key(kept).value_or(false) &&
                           sodium_memcmp(kept.bytes.data(), keys.sealing.bytes.data(), key_size) == 0;
        if (moved) {
            replace_key_file_by_marker(path);
            return true;
        }
        // The store took no key: the file's key serves as before, or a first key goes into a file.
        if (file == KeyFile::key) {
            return true;
        }
        return file == KeyFile::absent && file_key(path, keys.sealing);
    }

    std::optional<std::filesystem::path> m_key_file;
    std::unique_ptr<SecretStore> m_store;
    std::mutex m_store_mutex;
};

} // namespace

std::unique_ptr<DataProtection> make_data_protection(std::optional<std::filesystem::path> key_file,
                                                     std::unique_ptr<SecretStore> store) {
    return std::make_unique<SodiumDataProtection>(std::move(key_file), std::move(store));
}

} // namespace dorvex::platform
