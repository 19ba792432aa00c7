// The asset table compiled into the program holds one Brotli stream per file, found by exact path.
// The input holds paths and streams, alternating, separated by lines of "--"; the table made of them
// is looked up by every path and by a few that are not in it. A damaged stream gives nothing, never
// part of a file, and an intact one gives back exactly what was compressed.

#include "assets/embedded_assets.hpp"
#include "fuzz_support.hpp"

#include <algorithm>
#include <brotli/encode.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using dorvex::assets::AssetRecord;
    dorvex::fuzzing::Fields fields(dorvex::fuzzing::as_text(data, size));
    std::vector<AssetRecord> records;
    while (!fields.rest().empty()) {
        const auto key = fields.next();
        const auto stream = fields.next();
        records.push_back({key, stream});
    }
    std::ranges::sort(records, {}, &AssetRecord::key);

    const auto source = dorvex::assets::make_asset_source(records);
    for (const auto& record : records) {
        const auto asset = source(record.key);
        const auto plain = dorvex::assets::decompress(record.data);
        // A repeated key finds one of its records; which one is the table's business.
        if (std::ranges::count(records, record.key, &AssetRecord::key) == 1) {
            fuzz_require(asset.has_value() == plain.has_value());
            if (asset)
                fuzz_require(asset->bytes == *plain);
        }
        if (asset)
            fuzz_require(asset->content_type == dorvex::assets::content_type_for(record.key));

        // Every stream the encoder writes decodes to its input.
        std::vector<std::uint8_t> packed(
            std::max<std::size_t>(BrotliEncoderMaxCompressedSize(record.data.size()), 16));
        std::size_t packed_size = packed.size();
        fuzz_require(BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, record.data.size(),
                                           reinterpret_cast<const std::uint8_t*>(record.data.data()),
                                           &packed_size, packed.data()) == BROTLI_TRUE);
        const auto unpacked = dorvex::assets::decompress(
            std::string_view(reinterpret_cast<const char*>(packed.data()), packed_size));
        fuzz_require(unpacked && *unpacked == record.data);
    }
    for (const std::string_view missing : {"", "/", "/public.html", "/../public.html"}) {
        if (std::ranges::count(records, missing, &AssetRecord::key) == 0)
            fuzz_require(!source(missing));
    }
    return 0;
}
