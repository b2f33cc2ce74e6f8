// Hostile data files, end to end: lengths and counts that claim gigabytes, stray bytes, empty
// and zero-filled files. A torn or nonsensical frame is cut (its bytes kept aside); a frame
// with a right checksum that cannot be decoded fails the opening. Neither asks for a large
// block of memory.
#include <gtest/gtest.h>

#include "allocation_probe.h"
#include "store_test_support.h"

using namespace storetest;
using store::Value;

namespace {

constexpr const char* kBox = "hostile";
constexpr std::size_t kModestAllocation = std::size_t{1} << 20;

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A value frame under integer key 9 around the given value bytes.
std::vector<std::uint8_t> valueFrame(const std::vector<std::uint8_t>& value) {
    return forgeFrame(concat({0, 9, 0, 0, 0}, value));
}

struct Case {
    std::string name;
    int goodFrames;                  // written by the store first: "v0", "v1", ...
    std::vector<std::uint8_t> tail;  // then these bytes
    const char* reason;  // the decoding error that fails the opening; null: the box opens
                         // with the good frames and the tail is kept aside
};

std::vector<Case> hostileCases() {
    constexpr const char* kShort = "Not enough bytes available.";
    const std::vector<std::uint8_t> all4G = {0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<Case> cases = {
        {"frame length 0xFFFFFFF0 after good frames", 2,
         concat({0xF0, 0xFF, 0xFF, 0xFF}, std::vector<std::uint8_t>(28, 0xAB)), nullptr},
        {"frame length 0xFFFFFFFF and nothing behind it", 2, all4G, nullptr},
        {"frame length 0xFFFFFFF0 as the first frame", 0,
         concat({0xF0, 0xFF, 0xFF, 0xFF}, std::vector<std::uint8_t>(10, 0)), nullptr},
        {"stray bytes only", 0, {0x41, 0x42, 0x43}, nullptr},
        {"zero-length file", 0, {}, nullptr},
        {"file of only zeros", 0, std::vector<std::uint8_t>(4096, 0), nullptr},
        {"frame with nothing between length and checksum", 2, forgeFrame({}), kShort},
        {"list holding a list of 2^32-1 values", 2,
         valueFrame({10, 1, 0, 0, 0, 10, 0xFF, 0xFF, 0xFF, 0xFF}), kShort},
        {"reference list of 2^32-1 keys", 2, valueFrame({12, 0xFF, 0xFF, 0xFF, 0xFF, 0, 1, 2}),
         kShort},
        {"record whose text claims 4 GB", 2, valueFrame({37, 4, 0xFF, 0xFF, 0xFF, 0xFF, 65}),
         kShort},
    };
    // Every counted layout claiming 2^32-1 elements (or bytes), with a right checksum.
    const std::pair<std::uint8_t, const char*> counted[] = {
        {4, "text"},         {5, "byte list"}, {6, "integer list"},    {7, "floating-point list"},
        {8, "boolean list"}, {9, "text list"}, {10, "list of values"}, {11, "map"}};
    for (const auto& [type, what] : counted) {
        cases.push_back({std::string(what) + " of 2^32-1 elements", 2,
                         valueFrame(concat(concat({type}, all4G), {1, 2, 3})), kShort});
    }
    return cases;
}

}  // namespace

TEST(StoreHostileFile, OpensWithTheGoodFramesOrFailsCleanly) {
    for (const auto& c : hostileCases()) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<Value> good;
        {
            TestStore t(dir.str());
            auto& box = t.store.openBox(kBox);
            for (int i = 0; i < c.goodFrames; ++i) good.push_back(Value("v" + std::to_string(i)));
            box.addAll(good);
        }
        const auto prefixSize = fs::file_size(dir.file("hostile.box"));
        appendBytes(dir.file("hostile.box"), c.tail);
        const auto before = readFile(dir.file("hostile.box"));

        TestStore t(dir.str());
        AllocationProbe probe;
        if (c.reason) {
            try {
                t.store.openBox(kBox);
                ADD_FAILURE() << "opened";
            } catch (const store::Error& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot open box \"hostile\": the frame at byte " +
                                                     std::to_string(prefixSize) +
                                                     " cannot be read (" + c.reason + ").");
            }
            EXPECT_EQ(readFile(dir.file("hostile.box")), before);
            EXPECT_TRUE(keptDamagedFiles(dir, kBox).empty());
            EXPECT_TRUE(t.log.empty());
        } else {
            auto& box = t.store.openBox(kBox);
            EXPECT_EQ(box.values(), good);
            EXPECT_EQ(fs::file_size(dir.file("hostile.box")), prefixSize);
            const auto kept = keptDamagedFiles(dir, kBox);
            if (c.tail.empty()) {
                EXPECT_TRUE(kept.empty());
                EXPECT_TRUE(t.log.empty());
            } else {
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(readFile(kept[0]), c.tail);
                EXPECT_EQ(t.log.size(), 2u);
            }
            // The cut box takes new frames right after the good ones.
            box.add(Value("after"));
            t.store.closeAll();
            TestStore again(dir.str());
            EXPECT_EQ(again.store.openBox(kBox).length(), good.size() + 1);
            EXPECT_TRUE(again.log.empty());
        }
        EXPECT_LT(probe.largest(), kModestAllocation);
    }
}
