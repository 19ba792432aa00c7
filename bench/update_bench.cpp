// How fast a package is verified (both signature forms) and downloaded over loopback HTTPS.
// Run: build/<dir>/bench/update_bench

#include "shell/update/minisign.hpp"
#include "shell/update/updater.hpp"
#include "tls_loopback_server.hpp"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <sodium.h>
#include <string>
#include <vector>

namespace {

using namespace dorvex;
using namespace dorvex::shell;

// 50 MiB, or 52,428,800 bytes: the size of the package in each benchmark, and the bytes counted
// per pass for the throughput.
constexpr std::size_t package_size = 50u * 1024u * 1024u;

std::string base64(std::string_view bytes) {
    // The encoded length includes libsodium's terminating zero, which pop_back drops: 3 bytes give
    // a length of 5 and a string of 4 characters.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

// A key and signatures in the file formats the release pipeline publishes.
struct Signer {
    std::array<unsigned char, 32> pk{};
    std::array<unsigned char, 64> sk{};
    // Eight bytes, none of them zero: the string is built from a C literal, so a zero byte would
    // cut it short and shift the fields that follow it in the key and the signature.
    std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08";

    Signer() {
        // sodium_init returns 1 when the library is already initialised, as it is for a second
        // Signer, so only a negative result is a failure.
        if (sodium_init() < 0) {
            std::abort();
        }
        crypto_sign_keypair(pk.data(), sk.data());
    }
    // The inner line encodes 2 + 8 + 32 = 42 bytes as 56 characters, and the whole text is then
    // encoded again, so a reader has to decode twice. The key carries "Ed" whichever form the
    // signatures take.
    [[nodiscard]] std::string public_key_base64() const {
        return base64("untrusted comment: bench key\n" +
                      base64("Ed" + id + std::string(reinterpret_cast<const char*>(pk.data()), pk.size())) +
                      "\n");
    }
    [[nodiscard]] std::string signature_base64(const std::vector<std::uint8_t>& data,
                                               SignatureForm form) const {
        std::array<unsigned char, 64> sig{};
        // The prehashed form signs a 64-byte BLAKE2b hash of the data; the legacy form signs the
        // data itself, all 50 MiB of it here. The tag put into `raw` below has to name the same
        // form.
        if (form == SignatureForm::prehashed) {
            std::array<unsigned char, 64> hash{};
            crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
            crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), sk.data());
        } else {
            crypto_sign_detached(sig.data(), nullptr, data.data(), data.size(), sk.data());
        }
        const std::string comment = "timestamp:1\tversion:0.2.0";
        // The second signature covers the 64 raw bytes of the first and then the comment's 25, so
        // changing either one breaks it. The comment's version is the one that the benchmarks pass
        // on as the package's.
        std::string global_message(reinterpret_cast<const char*>(sig.data()), sig.size());
        global_message += comment;
        std::array<unsigned char, 64> global{};
        crypto_sign_detached(global.data(), nullptr,
                             reinterpret_cast<const unsigned char*>(global_message.data()),
                             global_message.size(), sk.data());
        const std::string raw = (form == SignatureForm::prehashed ? "ED" : "Ed") + id +
                                std::string(reinterpret_cast<const char*>(sig.data()), sig.size());
        return base64("untrusted comment: bench\n" + base64(raw) + "\ntrusted comment: " + comment + "\n" +
                      base64(std::string(reinterpret_cast<const char*>(global.data()), global.size())) +
                      "\n");
    }
};

// Filled once, on the first call, and then shared, so the benchmarks work on the same bytes. Both
// callers make a Signer first, so libsodium is initialised by then.
const std::vector<std::uint8_t>& package() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out(package_size);
        randombytes_buf(out.data(), out.size());
        return out;
    }();
    return bytes;
}

void verify(benchmark::State& state, SignatureForm form) {
    const Signer signer;
    const auto key = decode_public_key(signer.public_key_base64()).value();
    const auto signature = signer.signature_base64(package(), form);
    // The key, the package and its signature are ready before the loop, so only verify_package is
    // timed.
    for (auto _ : state) {
        auto verified = verify_package(key, signature, "0.2.0", false, package());
        if (!verified) {
            state.SkipWithError("verification failed");
            break;
        }
        benchmark::DoNotOptimize(verified);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_size));
}

void BM_VerifyPrehashed(benchmark::State& state) {
    verify(state, SignatureForm::prehashed);
}
void BM_VerifyLegacy(benchmark::State& state) {
    verify(state, SignatureForm::legacy);
}

// The download as the update task does it: HTTPS over loopback into memory, then verification.
void BM_DownloadLoopback(benchmark::State& state) {
    const Signer signer;
    dorvex::testing::TlsLoopbackServer server;
    const std::string body(package().begin(), package().end());
    server.routes().Get("/package.run", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_content(body, "application/octet-stream");
    });
    server.start();
    UpdaterOptions options;
    options.config.endpoints = {server.origin() + "/latest.json"};
    options.pubkey = signer.public_key_base64();
    options.current_version = "0.1.5";
    options.trust = {.extra_pem = server.certificate_pem(), .host = "127.0.0.1"};
    options.start_installer = [](std::span<const std::uint8_t>, const AvailableUpdate&) -> result<> {
        return {};
    };
    auto updater = build_updater(std::move(options)).value();
    const AvailableUpdate update{"0.2.0", server.origin() + "/package.run",
                                 signer.signature_base64(package(), SignatureForm::prehashed)};
    for (auto _ : state) {
        auto downloaded = updater->download(update, {});
        if (!downloaded) {
            state.SkipWithError(downloaded.error().message.c_str());
            break;
        }
        benchmark::DoNotOptimize(downloaded->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * package_size));
}

} // namespace

BENCHMARK(BM_VerifyPrehashed)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VerifyLegacy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Real time, so that waiting on the connection counts; CPU time would show only this thread's own
// work.
BENCHMARK(BM_DownloadLoopback)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

BENCHMARK_MAIN();
