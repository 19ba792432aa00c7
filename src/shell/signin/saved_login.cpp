/*
 * Keeps a user name and password on disk as a small JSON object sealed by the data protection
 * service. Writing encodes, seals and stores; reading fetches, unseals and decodes, and both
 * overwrite the plain JSON text once it has been used. Decoding is strict about the two wanted
 * members and tolerant of others. Reading reports a login that was never saved separately from one
 * that exists but cannot be used.
 */
#include "shell/signin/saved_login.hpp"

#include "base/json.hpp"
#include "shell/signin/json_text.hpp"

#include <set>
#include <sodium.h>

namespace dorvex::shell {
namespace {

// Far beyond any user name and password; a longer file is not a saved login of ours.
constexpr std::size_t login_file_limit = 1024 * 1024;

// The whole buffer: a moved-from short string has size 0 but still holds its bytes.
void wipe(std::string& text) {
    sodium_memzero(text.data(), text.capacity());
}

// Reads the plain form event by event, so that a member given twice is noticed (a tree parser keeps
// only one of them) and nothing but the two wanted strings is kept.
class PlainFormReader final : public json::json_sax_t {
public:
    std::optional<std::string> username;
    std::optional<std::string> password;
    bool refused = false;

    ~PlainFormReader() override {
        // Runs after refused parses too, and after decode_saved_login has moved the strings out: a
        // moved-from optional still has a value, so what is left in its buffer is overwritten as
        // well.
        if (username) {
            wipe(*username);
        }
        if (password) {
            wipe(*password);
        }
    }

    bool null() override { return scalar(); }
    bool boolean(bool /*value*/) override { return scalar(); }
    bool number_integer(number_integer_t /*value*/) override { return scalar(); }
    bool number_unsigned(number_unsigned_t /*value*/) override { return scalar(); }
    bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return scalar(); }
    bool binary(binary_t& /*value*/) override { return scalar(); }
    bool string(string_t& value) override {
        // Depth 1 is the inside of the outermost object, where m_key names the member this value
        // belongs to. Strings of other members are accepted and dropped.
        if (m_depth == 1) {
            if (m_key == "username") {
                username = std::move(value);
            } else if (m_key == "password") {
                password = std::move(value);
            }
            return true;
        }
        return scalar();
    }
    bool start_object(std::size_t /*elements*/) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t /*elements*/) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override {
        // Names inside nested values are ignored, so {"x":{"username":"a"}} neither sets a user
        // name nor clashes with a later outer "username".
        if (m_depth == 1) {
            if (!m_keys.insert(name).second) {
                return refuse();
            }
            m_key = name;
        }
        return true;
    }
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                     const nlohmann::detail::exception& /*error*/) override {
        return refuse();
    }

private:
    bool refuse() {
        // Returning false makes the parser stop at once.
        refused = true;
        return false;
    }
    // A value of a member: only the two wanted members must be strings.
    bool member_value_not_string() { return !(m_depth == 1 && (m_key == "username" || m_key == "password")); }
    // A document that is just a bare value, such as 5, is refused. Within the object, null or a
    // number is refused for "password" but skipped for an unwanted member or anywhere deeper.
    bool scalar() { return m_depth == 0 ? refuse() : (member_value_not_string() ? true : refuse()); }
    bool open(bool object) {
        // The outermost value must be an object. Below it, a wanted member may not hold an object
        // or array, while other members may nest freely.
        if (m_depth == 0 && !object) {
            return refuse();
        }
        if (m_depth == 1 && !member_value_not_string()) {
            return refuse();
        }
        ++m_depth;
        return true;
    }
    bool close() {
        --m_depth;
        return true;
    }

    // Number of objects and arrays currently open.
    int m_depth = 0;
    std::string m_key;
    // Names already seen in the outermost object, kept to detect a repeated member.
    std::set<std::string> m_keys;
};

} // namespace

SavedLogin::~SavedLogin() {
    wipe(password);
}

std::string encode_saved_login(const SavedLogin& login) {
    std::string plain;
    // The fixed text takes 29 characters: 12 for each member name with its punctuation, 4 for the
    // quotes around the values and 1 for the closing brace. The 16 more leave room for a few
    // escapes.
    plain.reserve(29 + login.username.size() + login.password.size() + 16);
    plain += "{\"username\":";
    append_json_string(plain, login.username);
    plain += ",\"password\":";
    append_json_string(plain, login.password);
    plain += '}';
    return plain;
}

std::optional<SavedLogin> decode_saved_login(std::string_view plain) {
    PlainFormReader reader;
    bool parsed = false;
    try {
        // Strict parsing also refuses text that follows the object.
        parsed = json::sax_parse(plain, &reader, json::input_format_t::json, /*strict=*/true);
    } catch (...) {
        parsed = false;
    }
    // Both members must be present, but an empty string is accepted as a value.
    if (!parsed || reader.refused || !reader.username || !reader.password) {
        return std::nullopt;
    }
    return SavedLogin(std::move(*reader.username), std::move(*reader.password));
}

std::expected<SavedLogin, SavedLoginError> read_saved_login(const platform::Services& services) {
    if (!services.files.data_folder()) {
        return std::unexpected(SavedLoginError::no_data_folder);
    }
    const auto sealed = services.files.read_file(saved_login_file, login_file_limit);
    if (sealed.status == platform::ReadStatus::absent) {
        return std::unexpected(SavedLoginError::none);
    }
    // A file that could not be read or is over the limit does exist, so it is reported as unusable
    // and not as no login.
    if (sealed.status != platform::ReadStatus::read) {
        return std::unexpected(SavedLoginError::unusable);
    }
    auto plain = services.protection.unprotect(sealed.content);
    if (!plain) {
        return std::unexpected(SavedLoginError::unusable);
    }
    auto login =
        decode_saved_login(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    // Done before the result is looked at, so that a failed decode does not skip it.
    sodium_memzero(plain->data(), plain->size());
    if (!login) {
        return std::unexpected(SavedLoginError::unusable);
    }
    return std::move(*login);
}

std::expected<void, SavedLoginError> write_saved_login(const platform::Services& services,
                                                       const SavedLogin& login) {
    std::string plain = encode_saved_login(login);
    auto sealed = services.protection.protect(
        std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    // Wiped before the outcome of sealing is tested, so both paths pass through here.
    wipe(plain);
    if (!sealed || !services.files.store_file(saved_login_file, *sealed)) {
        return std::unexpected(SavedLoginError::not_stored);
    }
    return {};
}

std::expected<void, SavedLoginError> delete_saved_login(platform::FileStore& files) {
    if (!files.remove_file(saved_login_file)) {
        return std::unexpected(SavedLoginError::not_removed);
    }
    return {};
}

} // namespace dorvex::shell
