/*
 * Serves files held in memory as Brotli streams: a source finds a path by binary search, unpacks
 * the whole record and pairs the bytes with a content type chosen by the path's ending. Each
 * request unpacks anew. A path with no record and a record that does not unpack both give an empty
 * result.
 */
#include "assets/embedded_assets.hpp"

#include <algorithm>
#include <array>
#include <brotli/decode.h>
#include <utility>

namespace dorvex::assets {
namespace {

struct TypeByExtension {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array<TypeByExtension, 9> content_types{{
    {".html", "text/html"},
    {".js", "text/javascript"},
    {".css", "text/css"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".woff2", "application/font-woff"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".json", "application/json"},
}};

} // namespace

// Case counts, and the ending must match in full: "a.json" does not end in ".js", so it reaches
// its own entry, while "A.PNG" gets the default.
std::string_view content_type_for(std::string_view path) {
    for (const auto& known : content_types) {
        if (path.ends_with(known.extension)) {
            return known.type;
        }
    }
    return "application/octet-stream";
}

std::optional<std::string> decompress(std::string_view stream) {
    auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr) {
        return std::nullopt;
    }
    std::string out;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    std::size_t available_in = stream.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
    // Lets the loop run at least once; the whole stream is handed over up front, so a request for
    // more input ends it.
    BrotliDecoderResult status = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (status == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        std::size_t available_out = buffer.size();
        auto* next_out = buffer.data();
        status =
            BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
        const std::size_t produced = buffer.size() - available_out;
        // out.size() never exceeds max_asset_size, so the subtraction cannot wrap. Checking before
        // the append keeps an oversized expansion out of the result.
        if (produced > max_asset_size - out.size()) {
            BrotliDecoderDestroyInstance(state);
            return std::nullopt;
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), produced);
    }
    BrotliDecoderDestroyInstance(state);
    // A stream that wants more input is truncated, and bytes after its end are not part of it: both
    // mean the record is damaged, and half a file must never be served as a whole one.
    if (status != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0) {
        return std::nullopt;
    }
    return out;
}

// The source captures the span, not the records, so they must outlive it. They must also be in
// ascending key order for lower_bound to find them.
runtime::AssetSource make_asset_source(std::span<const AssetRecord> records) {
    return [records](std::string_view path) -> std::optional<runtime::Asset> {
        const auto found = std::ranges::lower_bound(records, path, {}, &AssetRecord::key);
        if (found == records.end() || found->key != path) {
            return std::nullopt;
        }
        auto bytes = decompress(found->data);
        if (!bytes) {
            return std::nullopt;
        }
        return runtime::Asset{std::move(*bytes), content_type_for(path)};
    };
}

runtime::AssetSource embedded_asset_source() {
    return make_asset_source(embedded_records());
}

} // namespace dorvex::assets
