/*
 * Plays the server half of the login handshake. A client fetches a nonce from /auth/challenge,
 * signs the tag plus that nonce, and posts key, nonce and signature to /auth/login, where the
 * signature is checked before the scripted answer goes out. Handlers run on server threads and
 * take the mutex for the scripts and records, while tests touch those fields directly: scripts
 * before the client runs, records once it has finished.
 */
#pragma once

// What the sign-in tests share: a scripted sign-in server on loopback that checks the device's
// signature as the real one does, and the shell's platform services over a fresh temporary folder.

#include "base/json.hpp"
#include "https_test_server.hpp"
#include "shell/signin/sign_in.hpp"
#include "temp_services.hpp"

#include <mutex>
#include <optional>
#include <sodium.h>
#include <string>
#include <vector>

namespace dorvex::testing {

// Goes in front of the nonce in the signed message, so the client's login_tag must be set to the
// same text.
inline constexpr const char* test_login_tag = "test-tag-0001"; // 13 bytes, like the real one

// An aggregate, so a test gives the leading fields and keeps the defaults for the rest: {204, ""}
// is a reply without a body that does not stall.
struct ScriptedAnswer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    bool stall = false; // answer only after the client has given up
};

// One record for each POST to /auth/login, malformed and refused ones included. When raw_body is
// not JSON, body keeps its default and signature_valid stays false.
struct SeenLogin {
    std::string raw_body;
    std::string content_type;
    dorvex::json body;
    bool signature_valid = false;
};

class AuthServer {
public:
    AuthServer() {
        auto& routes = m_server.routes();
        routes.Post("/auth/challenge", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            ++challenges;
            // A scripted challenge adds nothing to nonces. fresh_nonce_body appends to that list,
            // so it has to run under the lock.
            ScriptedAnswer answer = challenge ? *challenge : ScriptedAnswer{200, fresh_nonce_body()};
            // The reply is made outside the lock; a stalled one would otherwise block the other
            // handlers for up to ten seconds.
            lock.unlock();
            reply(answer, res);
        });
        routes.Post("/auth/login", [this](const httplib::Request& req, httplib::Response& res) {
            SeenLogin seen{req.body, req.get_header_value("Content-Type"), dorvex::json(), false};
            // With exceptions turned off, bad JSON yields a discarded value instead of throwing
            // inside the handler.
            auto parsed = dorvex::json::parse(req.body, nullptr, false);
            if (!parsed.is_discarded()) {
                seen.body = parsed;
                seen.signature_valid = verify(parsed);
            }
            std::unique_lock lock(m_mutex);
            logins.push_back(seen);
            ScriptedAnswer answer = login;
            lock.unlock();
            // Replaces whatever the test scripted, so only a client that signed correctly gets to
            // see a scripted success.
            if (!seen.signature_valid) {
                answer = ScriptedAnswer{401, R"({"code":"test.bad_signature"})"};
            }
            reply(answer, res);
        });
        routes.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            ScriptedAnswer answer = health;
            lock.unlock();
            reply(answer, res);
        });
        m_server.start();
    }

    [[nodiscard]] std::string origin() const { return m_server.origin(); }
    [[nodiscard]] const std::string& certificate_pem() const { return m_server.certificate_pem(); }
    void stop() { m_server.stop(); }

    // Scripts; set them before the client runs. Without a challenge script each challenge gets a
    // fresh nonce.
    std::optional<ScriptedAnswer> challenge;
    ScriptedAnswer login{200, R"({"ticket":"T-1"})"};
    ScriptedAnswer health{204, ""};

    // What the server saw.
    int challenges = 0;
    std::vector<SeenLogin> logins;
    std::vector<std::string> nonces;

private:
    // The caller must hold m_mutex. The index keeps nonces distinct within one server even if the
    // random part repeats.
    std::string fresh_nonce_body() {
        std::string nonce =
            "nonce-" + std::to_string(nonces.size()) + "-" + std::to_string(randombytes_random());
        nonces.push_back(nonce);
        return dorvex::json{{"nonce", nonce}, {"expires", 60}}.dump();
    }

    static bool verify(const dorvex::json& body) {
        // value() throws on anything but an object, so that check comes first. A missing field
        // falls back to null and fails the string check.
        if (!body.is_object() || !body.value("publicKey", dorvex::json()).is_string() ||
            !body.value("signature", dorvex::json()).is_string() ||
            !body.value("nonce", dorvex::json()).is_string()) {
            return false;
        }
        std::uint8_t key[32];
        std::uint8_t signature[64];
        const auto key_hex = body["publicKey"].get<std::string>();
        const auto signature_hex = body["signature"].get<std::string>();
        std::size_t key_size = 0;
        std::size_t signature_size = 0;
        // Decoding fails on a non-hex character or on more bytes than fit, and the size checks
        // catch short input. The key must be 64 hex digits and the signature 128.
        if (sodium_hex2bin(key, sizeof key, key_hex.c_str(), key_hex.size(), nullptr, &key_size, nullptr) !=
                0 ||
            sodium_hex2bin(signature, sizeof signature, signature_hex.c_str(), signature_hex.size(), nullptr,
                           &signature_size, nullptr) != 0 ||
            key_size != sizeof key || signature_size != sizeof signature) {
            return false;
        }
        // Nothing separates the two parts: with nonce-0-7 the message is test-tag-0001nonce-0-7,
        // 22 bytes.
        const std::string message = std::string(test_login_tag) + body["nonce"].get<std::string>();
        return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                           message.size(), key) == 0;
    }

    void reply(const ScriptedAnswer& answer, httplib::Response& res) {
        // Stopping the server ends this wait early.
        if (answer.stall) {
            m_server.stall(std::chrono::seconds(10));
        }
        res.status = answer.status;
        if (!answer.body.empty()) {
            res.set_content(answer.body, answer.content_type.c_str());
        }
    }

    HttpsTestServer m_server;
    std::mutex m_mutex;
};

// Platform services over a temporary folder: the data folder and the user's protection key in it.
struct TestServices : TempServices {
    // Another user's protection, for files sealed elsewhere.
    std::unique_ptr<platform::DataProtection> other_user =
        platform::make_data_protection(temp / "other-user.key");
};

} // namespace dorvex::testing
