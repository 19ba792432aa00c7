// The asset table compiler on real folders: a complete table on success, and no table at all when
// the walk through the front end's output fails part way.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path root;
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "assetc-XXXXXX").string();
        root = mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        fs::permissions(root / "in/assets", fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    void write(const fs::path& relative, const std::string& text) const {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
};

// Root reads every folder whatever its mode; without the capabilities that allow it, the mode
// counts as it does for everyone else.
int run_assetc(const Folder& folder) {
    const auto command = std::string(geteuid() == 0 ? "setpriv --inh-caps=-all --bounding-set=-all " : "") +
                         "'" DORVEX_ASSETC "' '" + (folder.root / "in").string() + "' '" +
                         (folder.root / "table.cpp").string() + "' 2>/dev/null";
    return std::system(command.c_str());
}

std::string read(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Assetc, WritesEveryFileSortedByKey) {
    Folder folder;
    folder.write("in/public.html", "<!doctype html>");
    folder.write("in/assets/app.js", "console.log(1)");
    folder.write("in/fonts/a b.woff2", "wOF2");
    ASSERT_EQ(run_assetc(folder), 0);
    const auto table = read(folder.root / "table.cpp");
    const auto js = table.find("{\"/assets/app.js\"");
    const auto font = table.find("{\"/fonts/a b.woff2\"");
    const auto page = table.find("{\"/public.html\"");
    ASSERT_NE(js, std::string::npos);
    ASSERT_NE(font, std::string::npos);
    ASSERT_NE(page, std::string::npos);
    EXPECT_LT(js, font);
    EXPECT_LT(font, page);
}

TEST(Assetc, AnUnreadableSubfolderFailsAndLeavesNoTable) {
    Folder folder;
    folder.write("in/public.html", "<!doctype html>");
    folder.write("in/assets/app.js", "console.log(1)");
    folder.write("in/zz.txt", "last");
    folder.write("table.cpp", "// the table of an earlier run");
    fs::permissions(folder.root / "in/assets", fs::perms::none);
    EXPECT_NE(run_assetc(folder), 0);
    EXPECT_FALSE(fs::exists(folder.root / "table.cpp"));
    EXPECT_FALSE(fs::exists(folder.root / "table.cpp.tmp"));
}

} // namespace
