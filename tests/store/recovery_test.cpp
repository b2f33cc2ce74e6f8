// Opening damaged data files: each damage path keeps the bytes it drops in a file of their
// own, cuts the data file back to its last whole frame, keeps the records before it and logs
// the repair; decoding errors fail the opening and change nothing.
#include <gtest/gtest.h>

#include "store/frame.h"
#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

constexpr const char* kRecovering = "Recovering corrupted box.";
constexpr const char* kRestoring = "Restoring compacted file.";

// A box "damaged" holding the texts v0..v(n-1) under the keys 0..n-1; returns the end offset
// of every frame.
std::vector<std::uint64_t> writeRecords(const TempDir& dir, int n) {
    TestStore t(dir.str());
    auto& box = t.store.openBox("damaged");
    std::vector<std::uint64_t> ends;
    for (int i = 0; i < n; ++i) {
        box.add(Value("v" + std::to_string(i)));
        ends.push_back(box.writeOffset());
    }
    return ends;
}

std::vector<Value> expectedValues(int n) {
    std::vector<Value> v;
    for (int i = 0; i < n; ++i) v.emplace_back("v" + std::to_string(i));
    return v;
}

struct Reopened {
    std::vector<Value> values;
    std::uint64_t fileSize;
    std::vector<std::string> log;
    std::uint64_t writeOffset;
    std::vector<fs::path> kept;
};

Reopened reopen(const TempDir& dir) {
    TestStore t(dir.str());
    auto& box = t.store.openBox("damaged");
    return Reopened{box.values(), fs::file_size(dir.file("damaged.box")), t.log, box.writeOffset(),
                    keptDamagedFiles(dir, "damaged")};
}

// The repair of a file whose bytes from `cut` on were dropped: the data file is the bytes
// before the cut, one new file holds exactly the rest, and the log names it after the usual
// line. Together they are the damaged file, byte for byte.
void expectKeptAside(const TempDir& dir, const Reopened& r, const std::vector<std::uint8_t>& before,
                     std::uint64_t cut) {
    const auto at = before.begin() + static_cast<std::ptrdiff_t>(cut);
    EXPECT_EQ(r.fileSize, cut);
    EXPECT_EQ(r.writeOffset, cut);
    EXPECT_EQ(readFile(dir.file("damaged.box")), std::vector<std::uint8_t>(before.begin(), at));
    ASSERT_EQ(r.kept.size(), 1u);
    EXPECT_EQ(readFile(r.kept[0]), std::vector<std::uint8_t>(at, before.end()));
    EXPECT_EQ(r.log, (std::vector<std::string>{kRecovering,
                                               "Kept the " + std::to_string(before.size() - cut) +
                                                   " bytes cut from the end of \"" +
                                                   dir.file("damaged.box").string() + "\" in \"" +
                                                   r.kept[0].string() + "\"."}));
}

}  // namespace

TEST(StoreRecovery, CutLastFrame) {
    TempDir dir;
    const auto ends = writeRecords(dir, 3);
    shrinkFile(dir.file("damaged.box"), 5);
    const auto before = readFile(dir.file("damaged.box"));
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(2));
    expectKeptAside(dir, r, before, ends[1]);
}

TEST(StoreRecovery, StrayBytesAfterLastFrame) {
    for (std::size_t stray = 1; stray <= 3; ++stray) {
        SCOPED_TRACE(stray);
        TempDir dir;
        const auto ends = writeRecords(dir, 3);
        appendBytes(dir.file("damaged.box"), std::vector<std::uint8_t>(stray, 0x41));
        const auto before = readFile(dir.file("damaged.box"));
        const auto r = reopen(dir);
        EXPECT_EQ(r.values, expectedValues(3));
        expectKeptAside(dir, r, before, ends[2]);
    }
}

TEST(StoreRecovery, BadChecksumCutsEveryFrameFromThereOnButKeepsThemAside) {
    TempDir dir;
    const auto ends = writeRecords(dir, 4);
    flipByte(dir.file("damaged.box"), ends[0] + 6);  // inside the second frame's key
    const auto before = readFile(dir.file("damaged.box"));
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(1));
    expectKeptAside(dir, r, before, ends[0]);
    // The good frames behind the damaged one are whole in the kept copy.
    const auto kept = readFile(r.kept.at(0));
    store::FrameReader frames(kept.data() + (ends[1] - ends[0]), kept.size() - (ends[1] - ends[0]));
    int whole = 0;
    while (frames.next()) ++whole;
    EXPECT_EQ(whole, 2);
    EXPECT_FALSE(frames.damage().has_value());
}

TEST(StoreRecovery, FrameLengthBelowEight) {
    TempDir dir;
    const auto ends = writeRecords(dir, 3);
    auto bytes = readFile(dir.file("damaged.box"));
    bytes[ends[1]] = 7;  // the third frame claims 7 bytes
    bytes[ends[1] + 1] = bytes[ends[1] + 2] = bytes[ends[1] + 3] = 0;
    writeFile(dir.file("damaged.box"), bytes);
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(2));
    expectKeptAside(dir, r, bytes, ends[1]);
}

TEST(StoreRecovery, EachRepairKeepsItsOwnCopy) {
    TempDir dir;
    const auto ends = writeRecords(dir, 3);
    shrinkFile(dir.file("damaged.box"), 1);
    const auto firstTail = readFile(dir.file("damaged.box"));
    reopen(dir);
    // Damaged again within the same second: the first copy stays as it was.
    appendBytes(dir.file("damaged.box"), {9, 9});
    const auto r = reopen(dir);
    ASSERT_EQ(r.kept.size(), 2u);
    EXPECT_EQ(readFile(r.kept[0]),
              std::vector<std::uint8_t>(firstTail.begin() + static_cast<std::ptrdiff_t>(ends[1]),
                                        firstTail.end()));
    EXPECT_EQ(readFile(r.kept[1]), (std::vector<std::uint8_t>{9, 9}));
}

TEST(StoreRecovery, UndamagedFileLogsNothing) {
    TempDir dir;
    const auto ends = writeRecords(dir, 3);
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(3));
    EXPECT_EQ(r.fileSize, ends[2]);
    EXPECT_TRUE(r.log.empty());
    EXPECT_TRUE(r.kept.empty());
}

TEST(StoreRecovery, OnlyTheCompactionFilePresent) {
    TempDir dir;
    const auto ends = writeRecords(dir, 3);
    fs::rename(dir.file("damaged.box"), dir.file("damaged.boxc"));
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(3));
    EXPECT_EQ(r.fileSize, ends[2]);
    EXPECT_EQ(r.log, std::vector<std::string>{kRestoring});
    EXPECT_FALSE(fs::exists(dir.file("damaged.boxc")));
}

TEST(StoreRecovery, BothFilesPresentKeepsTheDataFile) {
    TempDir dir;
    const auto ends = writeRecords(dir, 2);
    // An interrupted compaction left a shorter copy with a torn tail behind.
    auto partial = readFile(dir.file("damaged.box"));
    partial.resize(ends[0] + 3);
    writeFile(dir.file("damaged.boxc"), partial);
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(2));
    EXPECT_EQ(r.fileSize, ends[1]);
    EXPECT_TRUE(r.log.empty());
    EXPECT_FALSE(fs::exists(dir.file("damaged.boxc")));
}

TEST(StoreRecovery, DecodingErrorsFailTheOpeningAndNameTheFrame) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;  // key and value of a frame with a good checksum
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"key kind 2",
         {2, 0, 0, 0, 0, 4, 0, 0, 0, 0},
         "Unsupported key type. Frame might be corrupted."},
        {"unknown type byte",
         {0, 9, 0, 0, 0, 99},
         "Cannot read, unknown typeId: 99. Did you forget to register an adapter?"},
        {"text length past the frame",
         {0, 9, 0, 0, 0, 4, 50, 0, 0, 0, 65},
         "Not enough bytes available."},
        {"text key past the frame", {1, 9, 65}, "Not enough bytes available."},
        {"malformed UTF-8",
         {0, 9, 0, 0, 0, 4, 1, 0, 0, 0, 0xFF},
         "Malformed UTF-8 in a stored text."},
        {"malformed UTF-8 in a text key", {1, 1, 0xC3, 0}, "Malformed UTF-8 in a stored text."},
        // A point record (type byte 37) whose label is a number: the adapter refuses it.
        {"record the adapter refuses",
         {0, 9, 0, 0, 0, 37, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         "Expected a text, found an integer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto ends = writeRecords(dir, 2);
        auto before = readFile(dir.file("damaged.box"));
        const auto bad = forgeFrame(c.body);
        before.insert(before.end(), bad.begin(), bad.end());
        // A good frame behind the bad one: a cut would lose it.
        const Value after("after");
        store::ByteBuffer good;
        store::appendFrame(good, Key::integer(7), &after, store::Registry{});
        before.insert(before.end(), good.begin(), good.end());
        writeFile(dir.file("damaged.box"), before);
        TestStore t(dir.str());
        const std::string expected = "Cannot open box \"damaged\": the frame at byte " +
                                     std::to_string(ends[1]) + " cannot be read (" + c.reason +
                                     ").";
        for (int attempt = 0; attempt < 2; ++attempt) {  // a failed opening leaves nothing behind
            try {
                t.store.openBox("damaged");
                ADD_FAILURE() << "opened";
            } catch (const store::Error& e) {
                EXPECT_EQ(std::string(e.what()), expected);
            }
        }
        EXPECT_FALSE(t.store.isBoxOpen("damaged"));
        EXPECT_EQ(readFile(dir.file("damaged.box")), before);  // nothing was cut
        EXPECT_FALSE(fs::exists(dir.file("damaged.lock")));    // the lock was given back
        EXPECT_TRUE(keptDamagedFiles(dir, "damaged").empty());
        EXPECT_TRUE(t.log.empty());
    }
}

TEST(StoreRecovery, FixtureWithAnUnknownTypeByteStaysAsItIs) {
    // Three frames with right checksums; the third holds a value of type byte 99.
    TempDir dir;
    const fs::path fixture = fs::path(KORVELA_FIXTURES) / "store" / "unknown_type_99.box";
    fs::copy_file(fixture, dir.file("surveyresponses.box"));
    const auto before = readFile(dir.file("surveyresponses.box"));
    {
        TestStore t(dir.str());
        try {
            t.store.openBox("surveyResponses");
            ADD_FAILURE() << "opened";
        } catch (const store::Error& e) {
            EXPECT_STREQ(
                e.what(),
                "Cannot open box \"surveyresponses\": the frame at byte 45 cannot be read "
                "(Cannot read, unknown typeId: 99. Did you forget to register an adapter?).");
        }
    }
    EXPECT_EQ(readFile(dir.file("surveyresponses.box")), before);
    EXPECT_FALSE(fs::exists(dir.file("surveyresponses.lock")));
    // Without the bad frame the box opens in another store at once.
    fs::resize_file(dir.file("surveyresponses.box"), 45);
    TestStore t(dir.str());
    EXPECT_EQ(t.store.openBox("surveyResponses").values(),
              (std::vector<Value>{Value("first"), Value(2)}));
    EXPECT_TRUE(t.log.empty());
}
