// The frame reader walks whole frames and reports where and why it stopped; it never cuts
// or fails by itself.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "store/crc32.h"
#include "store/frame.h"
#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

// Walks frames in memory and compares each stop with the damage put there, then compares the
// store's checksum with zlib's. threeFrames appends three frames of 25 bytes under keys 0 to 2 and
// records the offset behind each, so ends holds 25, 50 and 75. The cases damage a fresh copy at
// these offsets, and the loop calls next() until it yields nothing; after that damage() tells a
// broken tail from a plain end of the data.
std::vector<std::uint8_t> threeFrames(std::vector<std::size_t>& ends) {
    store::Registry registry;
    store::ByteBuffer out;
    for (int i = 0; i < 3; ++i) {
        const Value v("value " + std::to_string(i));
        store::appendFrame(out, Key::integer(i), &v, registry);
        ends.push_back(out.size());
    }
    return {out.begin(), out.end()};
}

}  // namespace

TEST(StoreFrameReader, ReportsWhereAndWhyItStopped) {
    std::vector<std::size_t> ends;
    const auto good = threeFrames(ends);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        int wholeFrames;
        std::size_t stopOffset;
        const char* reason;  // null: no damage
    };
    // Byte 12 of a frame lies in the text's length field, behind 4 bytes of frame length, 5 of key
    // and 1 of type, yet a checksum mismatch is what gets reported. Setting the second length byte
    // to 0x10 turns 0x19 into 0x1019: 4121 bytes claimed where 25 are left.
    const std::vector<Case> cases = {
        {"intact", [](auto&) {}, 3, ends[2], nullptr},
        {"two stray bytes",
         [](auto& b) {
             b.push_back(1);
             b.push_back(2);
         },
         3, ends[2], "stray bytes after the last frame"},
        {"last frame cut", [](auto& b) { b.pop_back(); }, 2, ends[1],
         "frame runs past the end of the file"},
        {"length below 8",
         [&](auto& b) {
             // The length becomes 7, one less than the length field and the checksum need
             // together.
             std::memset(b.data() + ends[0], 0, 4);
             b[ends[0]] = 7;
         },
         1, ends[0], "frame length too small"},
        {"flipped value byte", [&](auto& b) { b[ends[0] + 12] ^= 0x20; }, 1, ends[0],
         "checksum mismatch"},
        {"flipped checksum", [&](auto& b) { b[ends[1] - 1] ^= 0x01; }, 1, ends[0],
         "checksum mismatch"},
        {"length claims too much", [&](auto& b) { b[ends[1] + 1] = 0x10; }, 2, ends[1],
         "frame runs past the end of the file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = good;
        c.damage(bytes);
        store::FrameReader reader(bytes.data(), bytes.size());
        int whole = 0;
        std::uint64_t end = 0;
        while (auto f = reader.next()) {
            // Frames must join without a gap; after the last whole one, end is where the damage
            // has to start.
            EXPECT_EQ(f->offset, end);
            end = f->offset + f->length;
            ++whole;
        }
        EXPECT_EQ(whole, c.wholeFrames);
        EXPECT_EQ(end, c.reason ? c.stopOffset : bytes.size());
        if (c.reason) {
            ASSERT_TRUE(reader.damage().has_value());
            EXPECT_EQ(reader.damage()->offset, c.stopOffset);
            EXPECT_STREQ(reader.damage()->reason, c.reason);
        } else {
            EXPECT_FALSE(reader.damage().has_value());
        }
    }
}

TEST(StoreFrameChecksum, IsZlibsCrc32ForEveryLengthAndAlignment) {
    std::vector<std::uint8_t> bytes(3 * 4096 + 64);
    std::uint32_t seed = 12345;
    for (auto& b : bytes) {
        // The fixed seed gives the same bytes in each run. The top byte is used because the low
        // bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t n = 0; n <= 300; ++n) {
            const std::uint8_t* p = bytes.data() + offset;
            // A length of 0 is included and must give the start value back.
            ASSERT_EQ(store::crc32(0, p, n), crc32(0, p, static_cast<uInt>(n)))
                << n << " bytes at offset " << offset;
            // Continuing a checksum, as over a file read in pieces.
            ASSERT_EQ(store::crc32(0xDEADBEEF, p, n), crc32(0xDEADBEEF, p, static_cast<uInt>(n)))
                << n << " bytes at offset " << offset;
        }
    }
    // 3 + 3 * 4096 + 61 is the buffer's size, so this long run ends at its last byte.
    EXPECT_EQ(store::crc32(0, bytes.data() + 3, 3 * 4096 + 61),
              crc32(0, bytes.data() + 3, 3 * 4096 + 61));
}
