// The embedded asset table: exact-key look-up, one Brotli stream per record, content types.

#include "assets/embedded_assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace dorvex::assets {
namespace {

// Makes the streams that the build would normally embed, so the tests can choose their content and
// damage them on purpose.
std::string compress(const std::string& input) {
    std::string out(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
    // Goes in as the room available and comes back as the length of the stream, which the buffer
    // is then cut to; bytes left over would count as trailing data.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                      input.size(), reinterpret_cast<const std::uint8_t*>(input.data()),
                                      &size, reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

TEST(EmbeddedAssets, LooksUpExactKeysAndRefusesDamagedRecords) {
    const std::string page = "<!doctype html><title>Dorvex</title>";
    const std::string font = "wOF2" + std::string(300, 'x');
    const auto page_stream = compress(page);
    const auto font_stream = compress(font);
    // One stream ends too early and the other is complete but followed by extra bytes; both must
    // count as damaged, so decoding has to end exactly where the record does.
    const auto truncated = page_stream.substr(0, page_stream.size() / 2);
    const auto trailing = page_stream + "junk";
    // Sorted by key, as the generator writes them.
    const std::vector<AssetRecord> records{
        {"/broken.js", truncated},
        {"/fonts/a.woff2", font_stream},
        {"/public.html", page_stream},
        {"/trailing.css", trailing},
    };
    // The streams are named variables declared before the source, so they outlive it whatever a
    // record keeps of them.
    const auto source = make_asset_source(records);

    const auto found = source("/public.html");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bytes, page);
    EXPECT_EQ(found->content_type, "text/html");
    const auto woff = source("/fonts/a.woff2");
    ASSERT_TRUE(woff);
    EXPECT_EQ(woff->bytes.substr(0, 4), "wOF2");
    EXPECT_EQ(woff->content_type, "application/font-woff");

    // The first four differ from a stored key by letter case, a missing last letter, a missing
    // slash, or everything after the slash. The last two are in the table but damaged, and give
    // the same empty result as an unknown key.
    for (const auto* missing :
         {"/Public.html", "/public.htm", "public.html", "/", "/broken.js", "/trailing.css"}) {
        EXPECT_FALSE(source(missing)) << missing;
    }
}

// A few hundred bytes of Brotli can claim gigabytes; a record may give at most max_asset_size bytes.
TEST(EmbeddedAssets, ARecordLargerThanTheLimitGivesNothing) {
    // Zeros compress to almost nothing, so the size of the stream gives no hint of the size of the
    // output. Quality 1 keeps packing an input of this size quick.
    const auto stream_of_zeros = [](std::size_t size) {
        const std::string input(size, '\0');
        std::string out(BrotliEncoderMaxCompressedSize(size) + 16, '\0');
        std::size_t packed = out.size();
        EXPECT_TRUE(BrotliEncoderCompress(1, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, size,
                                          reinterpret_cast<const std::uint8_t*>(input.data()), &packed,
                                          reinterpret_cast<std::uint8_t*>(out.data())));
        out.resize(packed);
        return out;
    };
    // Exactly the limit must pass and one byte more must fail, which catches a comparison that is
    // off by one in either direction.
    const auto at_limit = decompress(stream_of_zeros(max_asset_size));
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->size(), max_asset_size);
    EXPECT_FALSE(decompress(stream_of_zeros(max_asset_size + 1)));
}

TEST(EmbeddedAssets, ContentTypesFollowTheExtension) {
    // Unknown extensions such as ".bin" fall back to the general binary type.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/public.html", "text/html"},     {"/assets/app-1.js", "text/javascript"},
        {"/assets/app-1.css", "text/css"}, {"/brand-mark.svg", "image/svg+xml"},
        {"/app-icon.png", "image/png"},    {"/fonts/f.woff2", "application/font-woff"},
        {"/pics/a.jpg", "image/jpeg"},     {"/data.bin", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(content_type_for(path), type) << path;
    }
}

TEST(EmbeddedAssets, TheCompiledTableHoldsTheEntryPage) {
    const auto page = embedded_asset_source()("/public.html");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->content_type, "text/html");
    EXPECT_NE(page->bytes.find("<title>Dorvex</title>"), std::string::npos);
    // Every record decompresses.
    const auto source = embedded_asset_source();
    // Going through the look-up rather than decompressing directly also proves that each key of
    // the compiled table can be found, which depends on their order.
    for (const auto& record : embedded_records()) {
        EXPECT_TRUE(source(record.key)) << record.key;
    }
}

} // namespace
} // namespace dorvex::assets
