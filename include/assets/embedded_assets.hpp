#pragma once

#include "assets/asset_limits.hpp"
#include "runtime/asset_origin.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dorvex::assets {

// One embedded file: its exact path and one complete Brotli stream of its bytes.
struct AssetRecord {
    std::string_view key;
    std::string_view data;
};

// The table generated at build time from the front end's output, sorted by key.
[[nodiscard]] std::span<const AssetRecord> embedded_records();

// The content type a file is served with, from its extension; "application/octet-stream" for
// extensions the front end does not produce.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

// Decompresses one Brotli stream; nothing when the stream is damaged or incomplete, or when it
// would give more than max_asset_size bytes.
[[nodiscard]] std::optional<std::string> decompress(std::string_view stream);

// Exact-key look-up over records sorted by key, decompressing the record on each look-up.
[[nodiscard]] runtime::AssetSource make_asset_source(std::span<const AssetRecord> records);

// The files compiled into this program.
[[nodiscard]] runtime::AssetSource embedded_asset_source();

} // namespace dorvex::assets
