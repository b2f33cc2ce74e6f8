// Opening damaged data files: each damage path cuts the file back to its last whole frame,
// keeps the records before it and logs the repair; decoding errors fail the opening.
#include <gtest/gtest.h>

#include <zlib.h>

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

// A frame with a correct checksum around arbitrary key and value bytes.
std::vector<std::uint8_t> forgeFrame(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> f;
    const auto length = static_cast<std::uint32_t>(body.size() + 8);
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    for (std::uint8_t b : body) f.push_back(b);
    const auto crc = static_cast<std::uint32_t>(crc32(0, f.data(), static_cast<uInt>(f.size())));
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return f;
}

struct Reopened {
    std::vector<Value> values;
    std::uint64_t fileSize;
    std::vector<std::string> log;
    std::uint64_t writeOffset;
};

Reopened reopen(const TempDir& dir) {
    TestStore t(dir.str());
    auto& box = t.store.openBox("damaged");
    Reopened r{box.values(), fs::file_size(dir.file("damaged.box")), t.log, box.writeOffset()};
    return r;
}

}  // namespace

TEST(StoreRecovery, CutLastFrame) {
    TempDir dir;
    const auto ends = writeRecords(dir, 3);
    shrinkFile(dir.file("damaged.box"), 5);
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(2));
    EXPECT_EQ(r.fileSize, ends[1]);
    EXPECT_EQ(r.writeOffset, ends[1]);
    EXPECT_EQ(r.log, std::vector<std::string>{kRecovering});
}

TEST(StoreRecovery, StrayBytesAfterLastFrame) {
    for (std::size_t stray = 1; stray <= 3; ++stray) {
        SCOPED_TRACE(stray);
        TempDir dir;
        const auto ends = writeRecords(dir, 3);
        appendBytes(dir.file("damaged.box"), std::vector<std::uint8_t>(stray, 0x41));
        const auto r = reopen(dir);
        EXPECT_EQ(r.values, expectedValues(3));
        EXPECT_EQ(r.fileSize, ends[2]);
        EXPECT_EQ(r.log, std::vector<std::string>{kRecovering});
    }
}

TEST(StoreRecovery, BadChecksumDropsEveryFrameFromThereOn) {
    TempDir dir;
    const auto ends = writeRecords(dir, 4);
    flipByte(dir.file("damaged.box"), ends[0] + 6);  // inside the second frame's key
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(1));
    EXPECT_EQ(r.fileSize, ends[0]);
    EXPECT_EQ(r.log, std::vector<std::string>{kRecovering});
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
    EXPECT_EQ(r.fileSize, ends[1]);
    EXPECT_EQ(r.log, std::vector<std::string>{kRecovering});
}

TEST(StoreRecovery, UndamagedFileLogsNothing) {
    TempDir dir;
    const auto ends = writeRecords(dir, 3);
    const auto r = reopen(dir);
    EXPECT_EQ(r.values, expectedValues(3));
    EXPECT_EQ(r.fileSize, ends[2]);
    EXPECT_TRUE(r.log.empty());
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

TEST(StoreRecovery, DecodingErrorsFailTheOpening) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> body;  // key and value of a frame with a good checksum
        const char* message;
    };
    const std::vector<Case> cases = {
        {"key kind 2", {2, 0, 0, 0, 0, 4, 0, 0, 0, 0}, "Unsupported key type. Frame might be corrupted."},
        {"unknown type byte", {0, 9, 0, 0, 0, 19}, "Cannot read, unknown typeId: 19. Did you forget to register an adapter?"},
        {"text length past the frame", {0, 9, 0, 0, 0, 4, 50, 0, 0, 0, 65}, "Not enough bytes available."},
        {"text key past the frame", {1, 9, 65}, "Not enough bytes available."},
        {"malformed UTF-8", {0, 9, 0, 0, 0, 4, 1, 0, 0, 0, 0xFF}, "Malformed UTF-8 in a stored text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto ends = writeRecords(dir, 1);
        appendBytes(dir.file("damaged.box"), forgeFrame(c.body));
        const auto before = readFile(dir.file("damaged.box"));
        TestStore t(dir.str());
        try {
            t.store.openBox("damaged");
            ADD_FAILURE() << "opened";
        } catch (const store::Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_FALSE(t.store.isBoxOpen("damaged"));
        EXPECT_EQ(readFile(dir.file("damaged.box")), before);  // nothing was cut
        EXPECT_FALSE(fs::exists(dir.file("damaged.lock")));    // the lock was given back
        EXPECT_TRUE(t.log.empty());
    }
}
