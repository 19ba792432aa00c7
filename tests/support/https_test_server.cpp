/*
 * Makes a P-256 key and a self-signed certificate in memory, then serves HTTPS with them from a
 * background thread. The certificate travels as PEM text, which the constructor parses again for
 * the server and a client can be given to trust. Routes go in between construction and start(),
 * which fixes the port; stop() first releases stalled handlers and then joins the thread. A failed
 * set-up step that is checked throws.
 */
#include "https_test_server.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdexcept>

namespace dorvex::testing {
namespace {

// The free function is a template argument, so the deleter has no state to store or pass along.
template <class T, void (*Free)(T*)> struct OsslDeleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, OsslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, OsslDeleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, OsslDeleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

void add_extension(X509* cert, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as it signs itself. The "hash" key identifier
    // is computed from the subject's public key, so that key must be set before this runs.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "extension");
    // Adds a copy at the end, so the original still has to be freed here.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    // data points into the BIO's own memory and has no terminating zero, hence the copy by size.
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Gives a null Key when the PEM cannot be parsed; the caller checks.
Key read_key(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

Cert read_cert(const std::string& pem) {
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

} // namespace

TestCertificate make_test_certificate() {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    Cert cert(X509_new());
    check(cert != nullptr, "certificate");
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    // The mask keeps the low 31 bits of the clock, so the serial number is never negative and
    // differs between runs in practice.
    ASN1_INTEGER_set(
        X509_get_serialNumber(cert.get()),
        static_cast<long>(std::chrono::system_clock::now().time_since_epoch().count() & 0x7fffffff));
    // Starting an hour in the past tolerates a clock that is slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    // Clients match the host against these names, and origin() uses the IP address.
    add_extension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(cert.get(), NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers all the fields above. The call returns the
    // signature's size, or zero on failure.
    check(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    TestCertificate out;
    Bio cert_bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(cert_bio.get(), cert.get()) == 1, "certificate PEM");
    out.cert_pem = bio_text(cert_bio.get());
    Bio key_bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and read_key needs no password.
    check(PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "key PEM");
    out.key_pem = bio_text(key_bio.get());
    return out;
}

HttpsTestServer::HttpsTestServer() : HttpsTestServer(make_test_certificate()) {}

HttpsTestServer::HttpsTestServer(TestCertificate certificate) : m_certificate(std::move(certificate)) {
    Cert cert = read_cert(m_certificate.cert_pem);
    Key key = read_key(m_certificate.key_pem);
    check(cert && key, "reading back");
    // The server takes its own references to both.
    m_server = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
    check(m_server->is_valid(), "server set-up");
    m_server->set_keep_alive_max_count(100);
}

HttpsTestServer::~HttpsTestServer() {
    stop();
}

void HttpsTestServer::start() {
    // Binding before the thread starts makes the port known here and lets a failure throw to the
    // caller.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    check(m_port > 0, "bind");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Joining waits for running handlers, so the flag and the wake-up must come first or a stalled
// handler would hold it up. A second call finds no joinable thread and does nothing more, which
// lets the destructor follow an explicit stop().
void HttpsTestServer::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped_signal.notify_all();
    if (m_thread.joinable()) {
        m_server->stop();
        m_thread.join();
    }
}

std::string HttpsTestServer::origin() const {
    return "https://127.0.0.1:" + std::to_string(m_port);
}

void HttpsTestServer::stall(std::chrono::milliseconds at_most) {
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wake-ups and a stop that came before the wait. The mutex is
    // released while waiting, so several handlers can stall at once.
    m_stopped_signal.wait_for(lock, at_most, [this] { return m_stopping; });
}

} // namespace dorvex::testing
