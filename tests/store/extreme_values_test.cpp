// Values at the ends of what the data file can hold still let the box open again.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "store/frame.h"
#include "store_test_support.h"

using namespace storetest;
using store::Value;

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A none value inside `lists` lists.
Value nested(int lists) {
    Value v;
    for (int i = 0; i < lists; ++i) v = Value(store::List{v});
    return v;
}

// One frame under integer key 0 whose value is a none inside `lists` lists of one item.
std::vector<std::uint8_t> deepListFrame(int lists) {
    std::vector<std::uint8_t> f = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < lists; ++i) f.insert(f.end(), {10, 1, 0, 0, 0});
    f.push_back(0);
    const auto length = static_cast<std::uint32_t>(f.size() + 4);
    for (int i = 0; i < 4; ++i)
        f[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    const std::uint32_t crc = store::frameChecksum(f.data(), f.size());
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return f;
}
}  // namespace

TEST(StoreExtremeValues, LargestIntegersReadBackSaturatedAndTheBoxOpens) {
    // Integers are doubles on disk: the largest ones round up to 2^63, which reads back as
    // the largest integer; beyond 2^53 the nearest double is kept.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {kMax, kMax},
        {kMax - 1, kMax},
        {kMax - 511, kMax},
        {kMin, kMin},
        {(std::int64_t{1} << 53) + 1, std::int64_t{1} << 53},
    };
    TempDir dir;
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("numbers");
        for (const auto& [written, read] : cases) {
            box.add(Value(written));
            box.add(Value::intList({written}));
        }
    }
    TestStore t(dir.str());
    auto& box = t.store.openBox("numbers");
    const auto back = box.values();
    ASSERT_EQ(back.size(), 2 * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        EXPECT_EQ(back[2 * i].asInteger(), cases[i].second);
        EXPECT_EQ(back[2 * i + 1].asIntList(), std::vector<std::int64_t>{cases[i].second});
    }
}

TEST(StoreExtremeValues, StoredIntegersBeyondTheRangeAreStillRefused) {
    for (double d :
         {18446744073709551616.0, -9223372036854777856.0, std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        store::ByteBuffer bytes;
        store::ByteWriter w(bytes);
        w.writeByte(1);
        w.writeDouble(d);
        store::ByteReader r(bytes.data(), bytes.size());
        try {
            r.readValue();
            ADD_FAILURE() << "accepted " << d;
        } catch (const store::Error& e) {
            EXPECT_STREQ(e.what(), "Stored integer out of range.");
        }
    }
}

TEST(StoreExtremeValues, ValuesNestAtMost512LevelsWhenWritten) {
    TempDir dir;
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("deep");
        box.add(nested(511));
        const auto size = box.writeOffset();
        try {
            box.add(nested(512));
            ADD_FAILURE() << "a value 513 levels deep was written";
        } catch (const store::Error& e) {
            EXPECT_STREQ(e.what(), "Value nested too deeply.");
        }
        EXPECT_EQ(box.writeOffset(), size);
        EXPECT_EQ(box.length(), 1u);
    }
    TestStore t(dir.str());
    auto& box = t.store.openBox("deep");
    ASSERT_EQ(box.length(), 1u);
    EXPECT_EQ(box.values()[0], nested(511));
}

TEST(StoreExtremeValues, ADeeplyNestedStoredValueFailsTheOpeningInsteadOfTheStack) {
    // Lists nested far deeper than any stack allows: the box refuses to open and the file
    // is left as it was (its checksums are right: this is not a torn write).
    for (int lists : {512, 100000}) {
        SCOPED_TRACE(lists);
        TempDir dir;
        const auto bytes = deepListFrame(lists);
        writeFile(dir.file("deep.box"), bytes);
        TestStore t(dir.str());
        try {
            t.store.openBox("deep");
            ADD_FAILURE() << "opened";
        } catch (const store::Error& e) {
            EXPECT_STREQ(e.what(),
                         "Cannot open box \"deep\": the frame at byte 0 cannot be read "
                         "(Value nested too deeply.).");
        }
        EXPECT_EQ(readFile(dir.file("deep.box")), bytes);
    }
    TempDir dir;
    writeFile(dir.file("deep.box"), deepListFrame(511));
    TestStore t(dir.str());
    EXPECT_EQ(t.store.openBox("deep").values()[0], nested(511));
}
