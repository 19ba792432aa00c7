/*
 * Returns the paths of a localhost certificate and key, first checking the pair on disk and
 * signing a new pair with the CA key when it does not pass. ensure_server_certificate drives this:
 * the readers turn a file that cannot be opened or parsed into a null pointer, still_usable checks
 * issuer and lifetime, and issue builds, signs and writes the replacement. OpenSSL objects are
 * held in unique_ptr types whose deleters free them on each early return.
 */
#include "devserver/certificate.hpp"

#include "devserver/state_file.hpp"

#include <cstdio>
#include <memory>
#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <string>

namespace dorvex::devserver {
namespace fs = std::filesystem;
namespace {

constexpr long validity_days = 397; // what browsers accept for a server certificate
constexpr long renew_before_seconds = 7L * 24 * 3600;

struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
struct X509Free {
    void operator()(X509* p) const { X509_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
};
using Bio = std::unique_ptr<BIO, BioFree>;
using Cert = std::unique_ptr<X509, X509Free>;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

[[nodiscard]] Bio open_file(const fs::path& path) {
    return Bio(BIO_new_file(path.c_str(), "rb"));
}

[[nodiscard]] Cert read_certificate(const fs::path& path) {
    // PEM_read_bio_X509 takes the first certificate in the file, which in localhost.pem is the
    // server's and not the CA's appended after it.
    const auto bio = open_file(path);
    return Cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

[[nodiscard]] Pkey read_private_key(const fs::path& path) {
    const auto bio = open_file(path);
    return Pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// Still good: issued by this CA and valid for a while longer. A CA made anew (a fresh checkout
// or a deleted .devcerts) thus leads to a new server certificate.
[[nodiscard]] bool still_usable(X509* certificate, X509* ca) {
    Pkey ca_key(X509_get_pubkey(ca));
    // Only 1 means a good signature; 0 and negative error values both count as not usable.
    if (!ca_key || X509_verify(certificate, ca_key.get()) != 1) {
        return false;
    }
    // With 397 days of validity, a certificate is replaced once 390 days have passed since it was
    // issued.
    time_t horizon = time(nullptr) + renew_before_seconds;
    return X509_cmp_time(X509_get0_notAfter(certificate), &horizon) > 0;
}

[[nodiscard]] bool add_extension(X509* certificate, X509V3_CTX* context, int nid, const char* value) {
    std::unique_ptr<X509_EXTENSION, ExtFree> extension(X509V3_EXT_conf_nid(nullptr, context, nid, value));
    // X509_add_ext stores a copy, so the local extension is still freed here.
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

[[nodiscard]] std::string to_pem(X509* certificate) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The data belongs to the memory BIO and has no terminating zero, so it is copied by length
    // before the BIO is freed.
    return std::string(data, static_cast<std::size_t>(size));
}

[[nodiscard]] std::string to_pem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted; the owner-only permissions from
    // write_private_file are what protect it.
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

[[nodiscard]] result<void> issue(X509* ca, EVP_PKEY* ca_key, const ServerCertificate& out) {
    Pkey key(EVP_EC_gen("P-256"));
    Cert certificate(X509_new());
    if (!key || !certificate) {
        return fail(errc::crypto, "cannot make a key for the server certificate");
    }
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7F; // a positive serial number
    BIGNUM* serial_number = BN_bin2bn(serial, sizeof serial, nullptr);
    // Fills the certificate's own serial field, so only the BIGNUM is left to free.
    BN_to_ASN1_INTEGER(serial_number, X509_get_serialNumber(certificate.get()));
    BN_free(serial_number);

    // The field counts from zero: 2 stands for X.509 version 3, which extensions need.
    X509_set_version(certificate.get(), 2);
    // Starts an hour back so that a slightly slow clock does not reject it as not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), validity_days * 24 * 3600);
    X509_NAME* subject = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(ca));
    X509_set_pubkey(certificate.get(), key.get());

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Names the CA as issuer and the new certificate as subject. The key identifiers below are
    // derived from them, so the public key must already be set.
    X509V3_set_ctx(&context, ca, certificate.get(), nullptr, nullptr, 0);
    if (!add_extension(certificate.get(), &context, NID_basic_constraints, "critical,CA:FALSE") ||
        !add_extension(certificate.get(), &context, NID_key_usage, "critical,digitalSignature") ||
        !add_extension(certificate.get(), &context, NID_ext_key_usage, "serverAuth") ||
        !add_extension(certificate.get(), &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1") ||
        !add_extension(certificate.get(), &context, NID_subject_key_identifier, "hash") ||
        !add_extension(certificate.get(), &context, NID_authority_key_identifier, "keyid:always")) {
        return fail(errc::crypto, "cannot describe the server certificate");
    }
    if (X509_sign(certificate.get(), ca_key, EVP_sha256()) == 0) {
        return fail(errc::crypto, "the development CA could not sign the server certificate");
    }
    // The key first: a certificate without its key would be reused and then fail to load.
    if (auto written = write_private_file(out.private_key, to_pem(key.get())); !written) {
        return written;
    }
    // Server certificate first, then its issuer: TLS servers load a chain file in that order.
    return write_private_file(out.certificate, to_pem(certificate.get()) + to_pem(ca));
}

} // namespace

result<ServerCertificate> ensure_server_certificate(const fs::path& ca_folder) {
    ServerCertificate out{ca_folder / "localhost.pem", ca_folder / "localhost.key"};
    const auto ca = read_certificate(ca_folder / "ca.pem");
    if (!ca) {
        return fail(errc::not_found, "no development CA in " + ca_folder.string() +
                                         " (scripts/make-dev-ca makes one; CMake runs it when configuring)");
    }
    const auto existing = read_certificate(out.certificate);
    const auto existing_key = read_private_key(out.private_key);
    // The pair must match too: if an earlier run stopped between writing the key and the
    // certificate, the new key sits beside the old certificate, and both are made again.
    if (existing && existing_key && X509_check_private_key(existing.get(), existing_key.get()) == 1 &&
        still_usable(existing.get(), ca.get())) {
        return out;
    }
    // Read only now, so a certificate that is still usable works without the CA's key.
    const auto ca_key = read_private_key(ca_folder / "ca.key");
    if (!ca_key) {
        return fail(errc::not_found, "cannot read the development CA's key in " + ca_folder.string());
    }
    if (auto issued = issue(ca.get(), ca_key.get(), out); !issued) {
        return std::unexpected(issued.error());
    }
    return out;
}

} // namespace dorvex::devserver
