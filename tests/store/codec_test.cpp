// Values and keys: every layout survives a write and a reopen; keys sort in box order;
// decoding errors carry the store's texts.
#include <gtest/gtest.h>

#include <cmath>

#include "store/frame.h"
#include "store/registry.h"
#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

// The order matters: the reopen test picks out entries 1 (an integer), 3 (a whole number held as a
// double) and 18 (the time before 1970) by index, so new kinds belong at the end. 1 << 53 is there
// because integers are stored as doubles, and up to that size a double holds every integer
// exactly.
std::vector<Value> everyValueKind() {
    store::Map map;
    map.emplace_back(Value("name"), Value("Ann"));
    map.emplace_back(Value(3), Value(2.5));
    map.emplace_back(Value("nothing"), Value());
    return {
        Value(),
        Value(std::int64_t{-42}),
        Value(std::int64_t{1} << 53),
        Value(2.0),
        Value(-0.125),
        Value(true),
        Value(false),
        Value(""),
        Value("Zoë – ✓ 😀"),
        Value::bytes({0, 1, 254, 255}),
        Value::intList({-3, 0, 7}),
        Value::doubleList({1.5, -2.25}),
        Value::boolList({true, false, true}),
        Value::textList({"a", "", "ü"}),
        Value(store::List{Value(1), Value("x"), Value(), Value(store::List{Value(false)})}),
        Value(std::move(map)),
        Value(store::RefList{"otherBox", {Key::integer(4), Key::text("k")}}),
        Value(store::DateTime{1709629622000000, true}),
        Value(store::DateTime{-1500, false}),  // before 1970: floored to -2 ms
        Value(store::BigInt{"123456789012345678901234567890"}),
        point("p", -7),
    };
}

// Gives what a value looks like after a trip through the file: times lose their microseconds, the
// rest is unchanged. Integer division cuts towards zero, so negative times add 999 first to round
// down instead: -1500 gives (1500 + 999) / 1000 = 2, hence -2 ms and -2000 microseconds.
Value expectedAfterReopen(const Value& v) {
    if (v.kind() == store::Kind::DateTime) {
        const auto d = v.asDateTime();
        const std::int64_t ms = d.microsSinceEpoch >= 0 ? d.microsSinceEpoch / 1000
                                                        : -((-d.microsSinceEpoch + 999) / 1000);
        return Value(store::DateTime{ms * 1000, d.isUtc});
    }
    return v;
}

}  // namespace

// The first store lives in a block of its own, so it is gone before the second one reads the
// directory; otherwise the values could not be shown to come from the file. Opening "mixed" after
// "Mixed" also shows that the case of a box name does not matter.
TEST(StoreCodec, EveryValueKindSurvivesAReopen) {
    TempDir dir;
    const auto values = everyValueKind();
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("Mixed");
        box.addAll(values);
        // Before the reopen the box hands back the very objects stored.
        EXPECT_EQ(box.values(), values);
    }
    TestStore t(dir.str());
    auto& box = t.store.openBox("mixed");
    const auto back = box.values();
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        // A record read from the file is a new object built by its adapter, so its fields are
        // compared rather than the value as a whole.
        if (values[i].kind() == store::Kind::Record) {
            const auto* p = back[i].ifRecord<Point>();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->label, "p");
            EXPECT_EQ(p->number, -7);
        } else {
            EXPECT_EQ(back[i], expectedAfterReopen(values[i]));
        }
    }
    // Integers and floating-point numbers stay different kinds.
    EXPECT_EQ(back[1].kind(), store::Kind::Integer);
    EXPECT_EQ(back[3].kind(), store::Kind::Double);
    // Spelled out as a number, so that a mistake shared with expectedAfterReopen would still show.
    EXPECT_EQ(back[18].asDateTime().microsSinceEpoch, -2000);
}

// Builds the encoded value by hand, type byte first and then the double, because writing an
// integer through the store could not produce a fraction. The last pair is 2 to the power 53,
// which has to come through without losing a digit.
TEST(StoreCodec, IntegersAreStoredAsDoublesAndTruncated) {
    // A stored 2.9 under type 1 reads back as the integer 2, -2.9 as -2.
    for (const auto& [d, expected] : std::vector<std::pair<double, std::int64_t>>{
             {2.9, 2}, {-2.9, -2}, {0.0, 0}, {9007199254740992.0, 9007199254740992}}) {
        store::ByteBuffer bytes;
        store::ByteWriter w(bytes);
        w.writeByte(1);
        w.writeDouble(d);
        store::ByteReader r(bytes.data(), bytes.size());
        EXPECT_EQ(r.readValue().asInteger(), expected) << d;
    }
}

TEST(StoreCodec, DecodingErrorsCarryTheStoreTexts) {
    store::Registry registry;
    struct Case {
        const char* name;
        std::string hex;
        std::string message;
    };
    // The first text announces five bytes and brings two. The huge list count has to fail for lack
    // of bytes, not be believed. 0d and 2a are the 13 and 42 of the messages. In the malformed
    // text c3 opens a two-byte character that 28 cannot continue; ed a0 80 would be U+D800, half
    // of a surrogate pair, which UTF-8 forbids.
    const std::vector<Case> cases = {
        {"text runs past", "04 05 00 00 00 41 42", "Not enough bytes available."},
        {"double cut", "02 00 00", "Not enough bytes available."},
        {"list count too large", "0a ff ff ff ff", "Not enough bytes available."},
        {"unknown type byte", "0d",
         "Cannot read, unknown typeId: 13. Did you forget to register an adapter?"},
        {"unregistered record", "2a",
         "Cannot read, unknown typeId: 42. Did you forget to register an adapter?"},
        {"malformed UTF-8", "04 02 00 00 00 c3 28", "Malformed UTF-8 in a stored text."},
        {"surrogate in UTF-8", "04 03 00 00 00 ed a0 80", "Malformed UTF-8 in a stored text."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = fromHex(c.hex);
        store::ByteReader r(bytes.data(), bytes.size(), &registry);
        try {
            r.readValue();
            // Reached only when readValue returns; without it a case that decodes by mistake would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const store::Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// The registry is empty, so Stranger has no adapter. The message is checked in pieces because the
// way a type's name is spelled at run time differs between compilers; only its start, its end and
// the bare name are certain.
TEST(StoreCodec, UnregisteredRecordTypeIsRefusedWhenWriting) {
    struct Stranger final : store::Record {};
    store::ByteBuffer out;
    store::Registry registry;
    const Value stranger(store::RecordPtr(std::make_shared<Stranger>()));
    try {
        store::appendFrame(out, Key::integer(0), &stranger, registry);
        ADD_FAILURE() << "no error";
    } catch (const store::Error& e) {
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("Cannot write, unknown type: ", 0), 0u) << m;
        EXPECT_NE(m.find("Stranger"), std::string::npos) << m;
        EXPECT_NE(m.find(". Did you forget to register an adapter?"), std::string::npos) << m;
    }
    // A refused value must leave no half-written frame in the buffer, where later frames would
    // follow it.
    EXPECT_TRUE(out.empty());
}

// Both sides of each limit are tried: integer keys run from 0 to 4294967295 (32 bits, unsigned),
// text keys up to 255 bytes. The text limit counts bytes, not characters.
TEST(StoreKeys, LimitsOfTheFrameFormatAreRefused) {
    EXPECT_NO_THROW(Key::integer(0));
    EXPECT_NO_THROW(Key::integer(4294967295LL));
    EXPECT_THROW(Key::integer(-1), store::Error);
    EXPECT_THROW(Key::integer(4294967296LL), store::Error);
    EXPECT_NO_THROW(Key::text(std::string(255, 'a')));
    EXPECT_THROW(Key::text(std::string(256, 'a')), store::Error);
    // At 128 bytes this key is within the length limit; what is wrong with it is that no lead byte
    // is followed by its continuation byte.
    EXPECT_THROW(Key::text(std::string(128, '\xC3') /* 128 lead bytes */), store::Error);
    // 85 three-byte characters are 255 bytes; one more is over the limit.
    std::string euro;
    for (int i = 0; i < 85; ++i) euro += "€";
    EXPECT_NO_THROW(Key::text(euro));
    EXPECT_THROW(Key::text(euro + "€"), store::Error);
}

// The keys go in unsorted, and digits are among the texts on purpose: Key::text("10") sorts before
// Key::text("7") because texts compare unit by unit, while Key::integer(2) comes before
// Key::integer(10) by value.
TEST(StoreKeys, BoxOrderIsIntegersThenTextsByUtf16CodeUnits) {
    TempDir dir;
    TestStore t(dir.str());
    auto& box = t.store.openBox("order");
    const std::vector<std::string> texts = {"8", "7", "10", "12", "9", "11", "～",
                                            "😀", "a", "ab", "",   "B", "é"};
    for (const auto& s : texts) box.put(Key::text(s), Value(s));
    box.put(Key::integer(10), Value(10));
    box.put(Key::integer(2), Value(2));
    box.put(Key::integer(4294967295LL), Value(3));

    // U+1F600 starts with the surrogate 0xD83D, which sorts before U+FF5E (in UTF-8 bytes
    // it would be the other way round).
    const std::vector<Key> expected = {
        Key::integer(2), Key::integer(10), Key::integer(4294967295LL),
        Key::text(""),   Key::text("10"),  Key::text("11"),
        Key::text("12"), Key::text("7"),   Key::text("8"),
        Key::text("9"),  Key::text("B"),   Key::text("a"),
        Key::text("ab"), Key::text("é"),   Key::text("😀"),
        Key::text("～")};
    EXPECT_EQ(box.keys(), expected);
    // The first store lets go of the files before a second one opens the same directory, which
    // then has to arrive at the same order from the file alone.
    t.store.closeAll();
    TestStore again(dir.str());
    EXPECT_EQ(again.store.openBox("order").keys(), expected);
}

// Id 5 is refused because it is taken, -1 and 224 because they lie outside the range; 223 is the
// highest id accepted.
TEST(StoreRegistry, TypeIdsMustBeFreeAndWithinRange) {
    TempDir dir;
    TestStore t(dir.str());  // registers PointAdapter under id 5
    EXPECT_THROW(t.store.registerAdapter(std::make_shared<PointAdapter>(5)), store::Error);
    EXPECT_THROW(t.store.registerAdapter(std::make_shared<PointAdapter>(224)), store::Error);
    EXPECT_THROW(t.store.registerAdapter(std::make_shared<PointAdapter>(-1)), store::Error);
    EXPECT_NO_THROW(t.store.registerAdapter(std::make_shared<PointAdapter>(223)));
}
