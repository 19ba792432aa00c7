#include "platform/paths.hpp"
#include "shell/files/save_dialog_options.hpp"

#include <gtest/gtest.h>

namespace dorvex::platform {
namespace {

TEST(Win32Paths, UTF8AndTheSystemsWidePathsConvertBothWays) {
    // "C:\Users\Ștefan\Documente\raport ț.pdf" and a name outside the basic plane.
    const std::string text = "C:\\Users\\\xc8\x98tefan\\Documente\\raport \xc8\x9b.pdf";
    const std::wstring wide = L"C:\\Users\\\u0218tefan\\Documente\\raport \u021b.pdf";
    EXPECT_EQ(path_from_utf8(text).native(), wide);
    EXPECT_EQ(path_to_utf8(std::filesystem::path(wide)), text);
    EXPECT_EQ(path_to_utf8(path_from_utf8("\xf0\x9f\x93\x84.txt")), "\xf0\x9f\x93\x84.txt");

    // Ill-formed text on either side becomes U+FFFD; neither direction fails.
    EXPECT_EQ(path_from_utf8("a\xff.txt").native(), L"a\ufffd.txt");
    EXPECT_EQ(path_to_utf8(std::filesystem::path(std::wstring{L'a', wchar_t(0xD800), L'b'})), "a\xef\xbf\xbd"
                                                                                              "b");
}

TEST(Win32Paths, TheChosenFilesNameIsItsLastComponentInUTF8) {
    // Both separators count on Windows; the name keeps its letters whatever the ANSI code page.
    EXPECT_EQ(file_name_of("C:\\Users\\u\\Exporturi\\plan \xc8\x99i buget.pdf"), "plan \xc8\x99i buget.pdf");
    EXPECT_EQ(file_name_of("C:/Users/u/\xe6\x97\xa5\xe6\x9c\xac.txt"), "\xe6\x97\xa5\xe6\x9c\xac.txt");
    EXPECT_EQ(shell::saved_file_name("C:\\Users\\u\\\xc8\x98tiri\\r\xc4\x83spuns.pdf", "x"),
              "r\xc4\x83spuns.pdf");
    EXPECT_EQ(shell::saved_file_name("C:\\Users\\u\\", "suggested.pdf"), "suggested.pdf");
}

} // namespace
} // namespace dorvex::platform
