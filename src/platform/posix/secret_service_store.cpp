#include "platform/secret_store.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <libsecret/secret.h>
#include <mutex>
#include <sodium.h>
#include <string>
#include <thread>

namespace dorvex::platform {

StoreKey::~StoreKey() {
    sodium_memzero(bytes.data(), bytes.size());
}

namespace {

// One item per user: the program's name and what the key is for. The label is what the user sees in
// the desktop's password manager.
const SecretSchema key_schema = {
    .name = "com.dorvex.shell.DataProtection",
    .flags = SECRET_SCHEMA_NONE,
    .attributes = {{.name = "purpose", .type = SECRET_SCHEMA_ATTRIBUTE_STRING}, {.name = nullptr}},
};
constexpr const char* purpose = "data-protection";
constexpr const char* label = "Dorvex: key of the saved login and the device key";
constexpr const char* content_type = "application/octet-stream";

// Cancels a call that runs longer than its limit. The store's calls wait for the user when a prompt
// to unlock shows; the sign-in that asked must not wait for good.
class Deadline {
public:
    explicit Deadline(std::chrono::milliseconds limit) : m_cancellable(g_cancellable_new()) {
        m_watch = std::jthread([this, limit](const std::stop_token& stop) {
            std::unique_lock lock(m_mutex);
            if (!m_cv.wait_for(lock, stop, limit, [] { return false; }) && !stop.stop_requested()) {
                g_cancellable_cancel(m_cancellable);
            }
        });
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    ~Deadline() {
        m_watch.request_stop();
        m_watch.join();
        g_object_unref(m_cancellable);
    }
    [[nodiscard]] GCancellable* cancellable() const { return m_cancellable; }

private:
    GCancellable* m_cancellable;
    std::mutex m_mutex;
    std::condition_variable_any m_cv;
    std::jthread m_watch;
};

template <class T, void (*Free)(T*)> struct Owned {
    T* p = nullptr;
    Owned() = default;
    explicit Owned(T* value) : p(value) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (p != nullptr) {
            Free(p);
        }
    }
};

void unref_object(GObject* object) {
    g_object_unref(object);
}
void unref_value(SecretValue* value) {
    secret_value_unref(value);
}
void free_items(GList* items) {
    g_list_free_full(items, g_object_unref);
}
using OwnedService = Owned<GObject, unref_object>;
using OwnedItems = Owned<GList, free_items>;
using OwnedValue = Owned<SecretValue, unref_value>;
using OwnedError = Owned<GError, g_error_free>;
using OwnedAttributes = Owned<GHashTable, g_hash_table_unref>;

// The text of a failure for the inside. The store's messages name no secret.
std::unexpected<error> store_failure(const char* what, const GError* error) {
    std::string text = std::string("secret store: ") + what;
    if (error != nullptr && error->message != nullptr) {
        text += ": ";
        text += error->message;
    }
    return fail(errc::io, text);
}

OwnedAttributes key_attributes() {
    return OwnedAttributes(secret_attributes_build(&key_schema, "purpose", purpose, nullptr));
}

class SecretServiceStore final : public SecretStore {
public:
    explicit SecretServiceStore(std::chrono::milliseconds limit) : m_limit(limit) {}

    result<bool> find_key(StoreKey& key) override {
        const Deadline deadline(m_limit);
        OwnedError error;
        const OwnedService service(
            G_OBJECT(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error.p)));
        if (service.p == nullptr) {
            return store_failure("no service", error.p);
        }
        const auto attributes = key_attributes();
        // Locked items are listed too (with their attributes), so a locked store is never taken for
        // one without the key; the search asks the user to unlock them.
        const OwnedItems items(secret_service_search_sync(
            SECRET_SERVICE(service.p), &key_schema, attributes.p,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                           SECRET_SEARCH_LOAD_SECRETS),
            deadline.cancellable(), &error.p));
        if (error.p != nullptr) {
            return store_failure("search failed", error.p);
        }
        if (items.p == nullptr) {
            return false;
        }
        // There is one item unless another program made more under the same name: the oldest is the
        // one that was there first, and the same one every time.
        SecretItem* chosen = nullptr;
        for (GList* at = items.p; at != nullptr; at = at->next) {
            auto* item = SECRET_ITEM(at->data);
            if (chosen == nullptr || secret_item_get_created(item) < secret_item_get_created(chosen)) {
                chosen = item;
            }
        }
        if (secret_item_get_locked(chosen)) {
            return store_failure("the key's collection stays locked", nullptr);
        }
        const OwnedValue value(secret_item_get_secret(chosen));
        if (value.p == nullptr) {
            return store_failure("the key's secret did not load", nullptr);
        }
        gsize length = 0;
        const gchar* data = secret_value_get(value.p, &length);
        if (data == nullptr || length != StoreKey::size) {
            return store_failure("the item holds no key", nullptr);
        }
        std::memcpy(key.bytes.data(), data, StoreKey::size);
        return true;
    }

    result<> keep_key(std::span<const std::uint8_t, StoreKey::size> key) override {
        const Deadline deadline(m_limit);
        OwnedError error;
        const OwnedService service(
            G_OBJECT(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, deadline.cancellable(), &error.p)));
        if (service.p == nullptr) {
            return store_failure("no service", error.p);
        }
        // libsecret copies the bytes into its own memory, which it keeps from swap where it can.
        const OwnedValue value(secret_value_new(reinterpret_cast<const gchar*>(key.data()),
                                                static_cast<gssize>(key.size()), content_type));
        const auto attributes = key_attributes();
        if (secret_service_store_sync(SECRET_SERVICE(service.p), &key_schema, attributes.p,
                                      SECRET_COLLECTION_DEFAULT, label, value.p, deadline.cancellable(),
                                      &error.p) == FALSE) {
            return store_failure("store failed", error.p);
        }
        return {};
    }

private:
    std::chrono::milliseconds m_limit;
};

} // namespace

std::unique_ptr<SecretStore> make_secret_service_store(std::chrono::milliseconds limit) {
    return std::make_unique<SecretServiceStore>(limit);
}

} // namespace dorvex::platform
