// Store folders and file names as users have them: letters beyond ASCII (a user called Zoë
// keeps her documents in C:\Users\Zoë\Documents) and paths past Windows' old 260 characters.
#include <gtest/gtest.h>

#include <fstream>

#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// The path as the file calls of the platform take it at any length.
fs::path onDisk(const fs::path& p) {
#ifdef _WIN32
    return fs::path(L"\\\\?\\" + fs::absolute(p).make_preferred().wstring());
#else
    return p;
#endif
}

}  // namespace

TEST(StorePaths, FoldersAndBoxNamesWithLettersBeyondAsciiAndPathsPast260Characters) {
    struct Case {
        const char* what;
        std::vector<std::u8string> folders;  // below the temporary folder; created by the store
        std::string box;
    };
    const std::u8string longName(100, u8'x');
    const Case cases[] = {
        {"Zoë's documents", {u8"Users", u8"Zoë", u8"Documents"}, "surveyresponses"},
        {"letters of several scripts", {u8"Ærø Øst", u8"Łódź", u8"学校"}, "schülerdaten"},
        {"a path of more than 300 characters", {longName, longName, longName}, "surveyresponses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::path folder = dir.path();
        for (const auto& part : c.folders) folder /= fs::path(part);
        const fs::path data =
            folder / fs::path(std::u8string(c.box.begin(), c.box.end()) + u8".box");
        if (c.folders.front() == longName) {
            EXPECT_GT(data.wstring().size(), 300u);
        }
        std::uint64_t compactedSize = 0;
        {
            TestStore t(utf8(folder));
            auto& box = t.store.openBox(c.box);
            for (int i = 0; i < 70; ++i) box.put(Key::text("k" + std::to_string(i % 5)), Value(i));
            box.add(Value("Zoë"));
            const std::uint64_t before = box.writeOffset();
            box.compact();  // a rename over the data file
            compactedSize = box.writeOffset();
            EXPECT_LT(compactedSize, before);
            EXPECT_TRUE(fs::exists(
                onDisk(folder / fs::path(std::u8string(c.box.begin(), c.box.end()) + u8".lock"))));
        }
        // The names on disk are the letters given, not their bytes read as another code page.
        ASSERT_TRUE(fs::exists(onDisk(data)));
        EXPECT_EQ(fs::file_size(onDisk(data)), compactedSize);
        EXPECT_FALSE(fs::exists(onDisk(data).replace_extension(".boxc")));
        // A damaged tail is cut and kept aside beside it.
        {
            std::ofstream out(onDisk(data), std::ios::binary | std::ios::app);
            out << "torn";
        }
        TestStore t(utf8(folder));
        auto& box = t.store.openBox(c.box);
        EXPECT_EQ(box.length(), 6u);
        EXPECT_EQ(box.get(Key::text("k4")), Value(69));
        EXPECT_EQ(box.get(Key::integer(0)), Value("Zoë"));
        ASSERT_EQ(t.log.size(), 2u);
        EXPECT_EQ(t.log[0], "Recovering corrupted box.");
        // "Kept the 4 bytes cut from the end of "<data file>" in "<kept file>"."
        const std::string& line = t.log[1];
        const std::size_t close = line.rfind('"');
        const std::size_t open = line.rfind('"', close - 1);
        ASSERT_TRUE(close != std::string::npos && open != std::string::npos) << line;
        const std::string kept = line.substr(open + 1, close - open - 1);
        EXPECT_TRUE(kept.starts_with(utf8(data) + ".damaged-")) << kept;
        const fs::path keptPath(std::u8string(kept.begin(), kept.end()));
        EXPECT_EQ(fs::file_size(onDisk(keptPath)), 4u);
    }
}
