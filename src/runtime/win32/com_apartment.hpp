#pragma once

#include "base/result.hpp"

#include <windows.h>

namespace dorvex::runtime::win32 {

// COM on the calling thread as a single-threaded apartment, for as long as the object lives. The
// apartment is left only when this object entered it (a thread already in one keeps it).
class ComApartment {
public:
    // Fails when the thread is already in the multithreaded apartment: the engine's objects and the
    // window loop need a single-threaded one.
    [[nodiscard]] static result<ComApartment> enter();
    ComApartment(ComApartment&& other) noexcept : m_entered(other.m_entered) { other.m_entered = false; }
    ComApartment& operator=(ComApartment&&) = delete;
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment();

private:
    explicit ComApartment(bool entered) : m_entered(entered) {}
    bool m_entered = false;
};

} // namespace dorvex::runtime::win32
