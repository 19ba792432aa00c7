#pragma once

#include <cstddef>

namespace dorvex::assets {

// The largest file the asset table may hold, decompressed. The front end's files are far smaller; the
// bound keeps a damaged record, whose few bytes may claim gigabytes, from exhausting the memory when
// it is served. The asset compiler refuses larger files, so no intact record ever reaches it.
inline constexpr std::size_t max_asset_size = std::size_t{16} << 20u;

} // namespace dorvex::assets
