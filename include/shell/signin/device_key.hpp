#pragma once

#include "platform/services.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace dorvex::shell {

inline constexpr std::size_t device_seed_size = 32;
inline constexpr std::size_t device_public_key_size = 32;
inline constexpr std::size_t device_signature_size = 64;

// The device's Ed25519 key pair for one sign-in attempt. Its secret bytes are overwritten with zeros
// when it is destroyed, and it cannot be copied, so that no stray copy outlives the attempt.
class DeviceKey {
public:
    // Derives the public key from a 32-byte seed (the private key of RFC 8032).
    [[nodiscard]] static DeviceKey from_seed(std::span<const std::uint8_t, device_seed_size> seed);

    DeviceKey(DeviceKey&& other) noexcept;
    DeviceKey& operator=(DeviceKey&& other) noexcept;
    DeviceKey(const DeviceKey&) = delete;
    DeviceKey& operator=(const DeviceKey&) = delete;
    ~DeviceKey();

    [[nodiscard]] const std::array<std::uint8_t, device_public_key_size>& public_key() const {
        return m_public;
    }
    // Pure Ed25519 (no context, no pre-hashing); deterministic.
    [[nodiscard]] std::array<std::uint8_t, device_signature_size>
    sign(std::span<const std::uint8_t> message) const;

private:
    DeviceKey() = default;
    void wipe();

    // The seed followed by the public key, the form the signing function takes.
    std::array<std::uint8_t, 64> m_secret{};
    std::array<std::uint8_t, device_public_key_size> m_public{};
};

// The file names in the data folder: the sealed seed, and where an unusable one is set aside.
inline constexpr const char* device_key_file = "device.key";
inline constexpr const char* device_key_aside_file = "device.key.old";

// Why there is no device key for this attempt.
enum class DeviceKeyError {
    no_data_folder,   // the user has no data folder, or one that is not private
    unreadable,       // the key file is there but cannot be read
    protection_down,  // the system's data protection does not work for this user
    cannot_set_aside, // an unusable key file could not be moved out of the way
    cannot_create,    // no random bytes, or the new key could not be sealed or stored
};

// Loads the device key from the data folder, or makes and stores a new one when there is none or the
// stored one cannot be used for this user. A stored key is never replaced while data protection
// itself is unavailable, nor when the key file exists but cannot be read (no permission, no
// descriptors left, a failing disk): a new key would give the computer a new identity.
[[nodiscard]] std::expected<DeviceKey, DeviceKeyError> load_device_key(const platform::Services& services);

// Lower-case hexadecimal, two digits per byte, nothing between them.
[[nodiscard]] std::string to_hex(std::span<const std::uint8_t> bytes);

} // namespace dorvex::shell
