#pragma once

#include "base/json.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace dorvex {

// Overwrites the bytes with zeros in a way the compiler may not drop as a dead store.
void wipe_bytes(void* data, std::size_t size) noexcept;

// Overwrites a string's whole buffer, the unused capacity included, and leaves it empty.
void wipe_string(std::string& text) noexcept;

// Overwrites every string inside a decoded JSON value (member names and values), for arguments that
// may have carried a secret.
void wipe_strings(json& value) noexcept;

// Text that is a secret (a password). Its bytes live in one heap buffer that is overwritten when the
// text goes away; a move hands the buffer over and copies are not possible. A std::string is not
// enough: a short one keeps its bytes inside the object and a move copies them, leaving the old
// bytes behind wherever the string has been.
class secret_text {
public:
    secret_text() = default;
    explicit secret_text(std::string_view text);
    secret_text(secret_text&& other) noexcept;
    secret_text& operator=(secret_text&& other) noexcept;
    secret_text(const secret_text&) = delete;
    secret_text& operator=(const secret_text&) = delete;
    ~secret_text();

    [[nodiscard]] std::string_view view() const noexcept { return {m_data.get(), m_size}; }
    // The text followed by a zero, for a C interface that takes a copy of it.
    [[nodiscard]] const char* c_str() const noexcept { return m_data ? m_data.get() : ""; }
    [[nodiscard]] std::size_t size() const noexcept { return m_size; }
    [[nodiscard]] bool empty() const noexcept { return m_size == 0; }

private:
    void wipe() noexcept;

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

} // namespace dorvex
