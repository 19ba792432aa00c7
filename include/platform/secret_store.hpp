#pragma once

// The desktop's secret store as the data protection uses it: one key of the program's own, kept
// under the user's session (on Linux the Secret Service, unlocked when the user logs in). The
// shell never includes this header; the data protection behind platform/system_services.hpp does.

#include "base/result.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace dorvex::platform {

// A 256-bit key, wiped when it goes out of scope.
struct StoreKey {
    static constexpr std::size_t size = 32;
    std::array<std::uint8_t, size> bytes{};
    StoreKey() = default;
    StoreKey(const StoreKey&) = delete;
    StoreKey& operator=(const StoreKey&) = delete;
    ~StoreKey();
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // The program's key as the store holds it. Nothing (and no error) only when the store answered and
    // holds no such key; an error whenever it did not answer in time, refused, stayed locked, or
    // holds something that is not a key: a caller must then never take the key for a missing one.
    // Thread: any but the window thread, as the call may wait for the user to unlock the store.
    [[nodiscard]] virtual result<bool> find_key(StoreKey& key) = 0;
    // Keeps `key` as the program's key, replacing what the store held under that name.
    [[nodiscard]] virtual result<> keep_key(std::span<const std::uint8_t, StoreKey::size> key) = 0;
};

// The Secret Service on the session bus, through libsecret. Every call ends within `limit` (the
// store's own prompt to unlock included); one that has not is cancelled and fails. The key is kept
// in the default collection (the login keyring), labelled for the user.
[[nodiscard]] std::unique_ptr<SecretStore>
make_secret_service_store(std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace dorvex::platform
