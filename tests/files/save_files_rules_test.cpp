#include "shell/files/file_items.hpp"
#include "shell/files/save_dialog_options.hpp"

#include <gtest/gtest.h>

namespace dorvex::shell {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(CanonicalBase64, AcceptsOnlyTheOneCanonicalSpelling) {
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    const Case cases[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"+/+/", "\xfb\xff\xbf"},
        {"QQ", std::nullopt},       // padding missing
        {"QQ=", std::nullopt},      // padding short
        {"QR==", std::nullopt},     // unused bits set
        {"QUJ=", std::nullopt},     // unused bits set
        {"QU JD", std::nullopt},    // white space
        {"QUJD\n", std::nullopt},   // trailing line feed
        {"QQ==QQ==", std::nullopt}, // data after the padding
        {"====", std::nullopt},
        {"-_-_", std::nullopt}, // the URL alphabet
        {"QUJD====", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto decoded = decode_canonical_base64(c.text);
        if (c.decoded) {
            ASSERT_TRUE(decoded) << '"' << c.text << '"';
            EXPECT_EQ(*decoded, bytes_of(*c.decoded)) << '"' << c.text << '"';
        } else {
            EXPECT_FALSE(decoded) << '"' << c.text << '"';
        }
    }
}

TEST(FileItems, ObjectsOrPairsOfStrings) {
    EXPECT_TRUE(is_file_item_list(json::array()));
    const auto items =
        file_items_from(json::parse(R"([{"name":"a.txt","data":"QQ==","size":3},["b.txt",""]])"));
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 2U);
    EXPECT_EQ((*items)[0].name, "a.txt");
    EXPECT_EQ((*items)[0].data, "QQ==");
    EXPECT_EQ((*items)[1].name, "b.txt");

    // Each entry breaks one rule: a missing key, a value that is no string, a pair with one or
    // three elements, a bare string as an item, or an object where the list should be.
    for (const char* bad :
         {R"([{"name":"a.txt"}])", R"([{"name":1,"data":""}])", R"([["a.txt"]])", R"([["a.txt","","x"]])",
          R"([["a.txt",null]])", R"(["a.txt"])", R"({"name":"a"})"}) {
        EXPECT_FALSE(is_file_item_list(json::parse(bad))) << bad;
    }
}

TEST(SaveDialogOptions, ExtensionChoosesTheFilterAndDefault) {
    struct Case {
        const char* name;
        const char* extension;
        const char* filter;
        const char* pattern;
    };
    const Case cases[] = {
        {"report.PDF", "pdf", "PDF (*.pdf)", "*.pdf"},
        {"archive.tar.gz", "gz", "GZ (*.gz)", "*.gz"},
        {".profile", "", "*.*", "*.*"},
        {"notes", "", "*.*", "*.*"},
        {"..", "", "*.*", "*.*"},
        {"v1.2/notes", "", "*.*", "*.*"}, // the dot of a folder does not count
        {"C:\\exports\\plan.DXF", "dxf", "DXF (*.dxf)", "*.dxf"},
        {"name.", "", "*.*", "*.*"}, // no text after the dot: no filter that matches nothing
        {"Plan.ÄÖÜ", "äöü", "ÄÖÜ (*.äöü)", "*.äöü"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extension_of(c.name), c.extension) << c.name;
        const auto options = save_dialog_options(c.name);
        ASSERT_EQ(options.filters.size(), 1U) << c.name;
        EXPECT_EQ(options.filters[0].name, c.filter) << c.name;
        EXPECT_EQ(options.filters[0].patterns, std::vector<std::string>{c.pattern}) << c.name;
        EXPECT_EQ(options.default_extension, c.extension) << c.name;
    }

    // Casing follows the system's tables: ICU upper-cases ß to SS, Windows keeps it.
    const auto sharp = save_dialog_options("x.ß");
    EXPECT_EQ(sharp.default_extension, "ß");
    EXPECT_EQ(sharp.filters[0].patterns, std::vector<std::string>{"*.ß"});
    EXPECT_TRUE(sharp.filters[0].name == "SS (*.ß)" || sharp.filters[0].name == "ß (*.ß)")
        << sharp.filters[0].name;
}

TEST(SaveDialogOptions, SuggestedNameIsOneFileNameOfAtMost1000Units) {
    // The limit applies to the whole name, extension included: of these 1204 characters the first
    // 1000 stay, so ".pdf" is lost.
    const std::string long_name = std::string(1200, 'a') + ".pdf";
    EXPECT_EQ(dialog_file_name(long_name), std::string(1000, 'a'));
    // A character outside the basic plane takes two units and is never cut in half.
    EXPECT_EQ(dialog_file_name(std::string(999, 'b') + "\U0001F600.txt"), std::string(999, 'b'));
    // 998 units plus the two of the emoji make exactly 1000, so it stays; after 999 it would end
    // at 1001 and is dropped whole.
    EXPECT_EQ(dialog_file_name(std::string(998, 'b') + "\U0001F600.txt"),
              std::string(998, 'b') + "\U0001F600");
    // The last letter is two bytes in UTF-8 but one unit, so 999 + 1 still fits; a limit counted
    // in bytes would cut it.
    EXPECT_EQ(dialog_file_name(std::string(999, 'c') + "é"), std::string(999, 'c') + "é");

    // A page cannot steer the dialog into another folder.
    EXPECT_EQ(dialog_file_name("../../.config/autostart/run.desktop"), "run.desktop");
    // Backslashes separate folders here too, whatever the platform.
    EXPECT_EQ(dialog_file_name("..\\..\\startup\\run.bat"), "run.bat");
    // The explicit length of nine keeps the zero byte and what follows in the input; built from
    // the bare literal, the string would already end at "ab" and prove nothing.
    EXPECT_EQ(dialog_file_name(std::string("ab\0cd.txt", 9)), "ab");
}

TEST(SavedFileName, FinalComponentAsValidText) {
    EXPECT_EQ(saved_file_name("/home/u/Exports/plan.pdf", "x"), "plan.pdf");
    // The literal is split because a hex escape takes in every hex digit that follows, and the "a"
    // of "an" is one. Each of the two invalid bytes becomes its own replacement character.
    EXPECT_EQ(saved_file_name("/home/u/pl\xff\xfe"
                              "an.pdf",
                              "x"),
              "pl\uFFFD\uFFFDan.pdf");
    // These three bytes would encode the surrogate U+D800, which valid UTF-8 excludes. The test
    // asks only that they are gone, not how many replacement characters stand in for them.
    EXPECT_EQ(saved_file_name("/home/u/\xed\xa0\x80.pdf", "x").find("\xed\xa0\x80"), std::string::npos);
    // A path that ends in a slash has no final component, so the second argument is used instead.
    EXPECT_EQ(saved_file_name("/home/u/", "suggested.pdf"), "suggested.pdf");
}

} // namespace
} // namespace dorvex::shell
