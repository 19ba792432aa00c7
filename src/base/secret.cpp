#include "base/secret.hpp"

#include <cstring>
#include <utility>

namespace dorvex {
namespace {

// Called through a volatile pointer, so the compiler cannot see that the memory is dead afterwards.
void* (*const volatile zero_memory)(void*, int, std::size_t) = std::memset;

} // namespace

void wipe_bytes(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0) {
        zero_memory(data, 0, size);
    }
}

void wipe_string(std::string& text) noexcept {
    wipe_bytes(text.data(), text.capacity());
    text.clear();
}

void wipe_strings(json& value) noexcept {
    if (value.is_string()) {
        wipe_string(value.get_ref<std::string&>());
        return;
    }
    if (value.is_object()) {
        for (auto& [name, member] : value.items()) {
            wipe_strings(member);
        }
        // Member names live in the object's keys, which cannot be changed in place.
        value = json::object();
        return;
    }
    if (value.is_array()) {
        for (auto& element : value) {
            wipe_strings(element);
        }
    }
}

secret_text::secret_text(std::string_view text) : m_data(new char[text.size() + 1]), m_size(text.size()) {
    std::memcpy(m_data.get(), text.data(), text.size());
    m_data[text.size()] = '\0';
}

secret_text::secret_text(secret_text&& other) noexcept
    : m_data(std::move(other.m_data)), m_size(std::exchange(other.m_size, 0)) {}

secret_text& secret_text::operator=(secret_text&& other) noexcept {
    if (this != &other) {
        wipe();
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

secret_text::~secret_text() {
    wipe();
}

void secret_text::wipe() noexcept {
    if (m_data) {
        wipe_bytes(m_data.get(), m_size + 1);
    }
}

} // namespace dorvex
