#pragma once

// The real file store with its data folder or its stores failing on demand, and a count of the
// stores it let through: what a test needs to see a caller meet a missing home or a full disk.

#include "platform/services.hpp"

namespace dorvex::testing {

class FailingStore final : public platform::FileStore {
public:
    explicit FailingStore(platform::FileStore& real, bool with_folder = true, bool stores_work = true)
        : has_folder(with_folder), store_works(stores_work), m_real(real) {}

    result<std::string> data_folder() override {
        if (!has_folder) {
            return fail(errc::not_found, "no home");
        }
        return m_real.data_folder();
    }
    platform::FileContent read_file(std::string_view name, std::size_t limit) override {
        return has_folder ? m_real.read_file(name, limit) : platform::FileContent{};
    }
    result<> store_file(std::string_view name, std::span<const std::uint8_t> data) override {
        if (!has_folder || !store_works) {
            return fail(errc::io, "disk full");
        }
        auto stored = m_real.store_file(name, data);
        stores += stored ? 1 : 0;
        return stored;
    }
    result<> remove_file(std::string_view name) override {
        return has_folder ? m_real.remove_file(name) : fail(errc::not_found, "no home");
    }
    result<> set_aside(std::string_view name, std::string_view aside) override {
        return has_folder ? m_real.set_aside(name, aside) : fail(errc::not_found, "no home");
    }

    bool has_folder;
    bool store_works;
    int stores = 0;

private:
    platform::FileStore& m_real;
};

} // namespace dorvex::testing
