// Opening reads the data file in pieces: frames that cross from one piece into the next, or
// are larger than a piece, load whole. Records whose adapter checks them cheaply are only
// checked when the box opens and read from their frame at first use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "store/frame.h"
#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

// Writes boxes, opens them again and watches how the frames come back: first texts sized around
// the piece that opening reads, then records that are checked at once and decoded later.
// CheckedMarkAdapter counts its check() and read() calls, and CheckedStore registers it before a
// box is opened, so the counts tell a record that was only checked from one that was read. Marks
// are compared as pairs of label and number through markOf and marksOf. Writing happens in a store
// of its own inside a block, which ends before the next store opens the folder.
constexpr std::size_t kPiece = std::size_t{1} << 20;  // what opening reads at a time

// A record type of its own (a label and a number), under type id 6, whose adapter checks
// records by reading them; it counts how often each way is taken.
struct Mark final : store::Record {
    std::string label;
    std::int64_t number = 0;
};

Value mark(std::string label, std::int64_t number) {
    auto m = std::make_shared<Mark>();
    m->label = std::move(label);
    m->number = number;
    return Value(store::RecordPtr(m));
}

class CheckedMarkAdapter final : public store::TypeAdapter {
public:
    int typeId() const override { return 6; }
    std::type_index recordType() const override { return typeid(Mark); }
    bool handles(const store::Record& r) const override {
        return dynamic_cast<const Mark*>(&r) != nullptr;
    }
    void write(store::ByteWriter& w, const store::Record& r) const override {
        const auto& m = static_cast<const Mark&>(r);
        // Label first, then number: readMark takes them in the same order, and the two must change
        // together.
        w.writeValue(Value(m.label));
        w.writeValue(Value(m.number));
    }
    store::RecordPtr read(store::ByteReader& r) const override {
        ++reads;
        return readMark(r);
    }
    // This answer lets the opening call check() and leave read() for the first use.
    bool checksCheaply() const override { return true; }
    // Decodes through readMark as read() does, so both refuse the same bytes, but drops the record
    // and leaves the count of reads alone.
    void check(store::ByteReader& r) const override {
        ++checks;
        (void)readMark(r);
    }

    // Mutable because the counting methods are const, atomic because first reads can come from
    // several threads at once.
    mutable std::atomic<int> reads{0};
    mutable std::atomic<int> checks{0};

private:
    static store::RecordPtr readMark(store::ByteReader& r) {
        auto m = std::make_shared<Mark>();
        m->label = r.readValue().asText();
        // A text in place of the number fails here, and check() passes the error on to the
        // opening.
        m->number = r.readValue().asInteger();
        return m;
    }
};

struct CheckedStore : TestStore {
    // The adapter member is initialised before this body runs, although it is declared below. The
    // tests use it to look at the counts.
    explicit CheckedStore(const std::string& dir) : TestStore(dir) {
        store.registerAdapter(adapter);
    }
    std::shared_ptr<CheckedMarkAdapter> adapter = std::make_shared<CheckedMarkAdapter>();
};

using MarkFields = std::pair<std::string, std::int64_t>;

MarkFields markOf(const Value& v) {
    const auto* m = v.ifRecord<Mark>();
    // A value that is no Mark becomes a pair that no test writes, so a comparison fails with a
    // readable difference instead of a null dereference.
    if (!m) return {"(not a mark)", -1};
    return {m->label, m->number};
}

std::vector<MarkFields> marksOf(const std::vector<Value>& values) {
    std::vector<MarkFields> out;
    for (const Value& v : values) out.push_back(markOf(v));
    return out;
}

}  // namespace

TEST(StoreLoading, FramesAcrossAndBeyondAPieceLoadWhole) {
    struct Case {
        const char* name;
        std::vector<std::size_t> sizes;  // of the text values, one frame each
    };
    // A frame takes 18 bytes more than its text. 30000 frames of 118 bytes fill more than three
    // pieces, and the first piece ends 28 bytes into the frame of key 8886. In the third case the
    // first frame has kPiece - 2 bytes, so the second one's length field is split, two bytes to
    // each side, and that frame ends 16 bytes into the third piece.
    const std::vector<Case> cases = {
        {"many small frames, some crossing a piece's end", std::vector<std::size_t>(30000, 100)},
        {"a frame larger than a piece between small ones", {10, 3 * kPiece + 7, 10}},
        {"a large frame ending just past a piece's end", {kPiece - 20, kPiece, 5}},
        {"a large frame as the last one", {5, 2 * kPiece}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<Value> values;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            // Neighbours get different letters, so a frame taken for the next one shows even where
            // the sizes are equal.
            values.emplace_back(std::string(c.sizes[i], static_cast<char>('a' + i % 26)));
        }
        {
            TestStore t(dir.str());
            t.store.openBox("pieces").addAll(values);
        }
        const auto before = readFile(dir.file("pieces.box"));
        {
            TestStore t(dir.str());
            EXPECT_EQ(t.store.openBox("pieces").values(), values);
            EXPECT_TRUE(t.log.empty());
        }
        EXPECT_EQ(readFile(dir.file("pieces.box")), before);

        // Damage in the last frame cuts exactly that frame, however far the frame reaches.
        const std::uint64_t lastLength =
            Value(values.back()).asText().size() + 18;  // length, key, type, text length, CRC
        const std::uint64_t lastStart = before.size() - lastLength;
        // The last 4 bytes are the checksum, so this is the last byte of the text. The length
        // field stays right, and the frame is cut for its checksum alone.
        flipByte(dir.file("pieces.box"), before.size() - 5);
        TestStore t(dir.str());
        const auto& box = t.store.openBox("pieces");
        EXPECT_EQ(box.values(), std::vector<Value>(values.begin(), values.end() - 1));
        EXPECT_EQ(fs::file_size(dir.file("pieces.box")), lastStart);
        const auto kept = keptDamagedFiles(dir, "pieces");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readFile(kept[0]).size(), lastLength);
    }
}

TEST(StoreLoading, CheckedRecordsAreReadAtFirstUseAndStayRight) {
    TempDir dir;
    std::vector<Value> written;
    {
        CheckedStore t(dir.str());
        auto& box = t.store.openBox("marks");
        for (int i = 0; i < 200; ++i) written.push_back(mark("p" + std::to_string(i), i));
        box.addAll(written);
        box.put(Key::text("named"), mark("named", -1));
    }
    CheckedStore t(dir.str());
    auto& box = t.store.openBox("marks");
    // 200 marks under integer keys and the named one make 201 checks, with nothing read yet.
    EXPECT_EQ(t.adapter->checks, 201);
    EXPECT_EQ(t.adapter->reads, 0);
    EXPECT_EQ(box.length(), 201u);

    EXPECT_EQ(markOf(*box.get(Key::integer(7))), MarkFields("p7", 7));
    EXPECT_EQ(markOf(*box.get(Key::text("named"))), MarkFields("named", -1));
    // Two gets, two reads: neither length() nor a get of one key reads the other records.
    EXPECT_EQ(t.adapter->reads, 2);

    // Deletions enough for a compaction, which moves the frames not read yet.
    for (int i = 0; i <= 120; i += 2) box.remove(Key::integer(i));
    // 61 records are gone, keys 0 to 120 in steps of two. If the places of the unread frames did
    // not follow the move, the reads below would fetch the wrong bytes.
    EXPECT_EQ(box.deletedCount(), 0u) << "expected a compaction";
    std::vector<MarkFields> expected;
    // The odd keys 1 to 119 and all keys from 121 to 199 remain, 139 marks, and the text key comes
    // after the integer keys.
    for (int i = 1; i < 120; i += 2) expected.emplace_back("p" + std::to_string(i), i);
    for (int i = 121; i < 200; ++i) expected.emplace_back("p" + std::to_string(i), i);
    expected.emplace_back("named", -1);
    // A scan in place reads them as values() would, and hands out the keys beside them.
    std::vector<Key> keysSeen;
    std::vector<Value> valuesSeen;
    box.forEach([&](const Key& k, const Value& v) {
        keysSeen.push_back(k);
        valuesSeen.push_back(v);
    });
    EXPECT_EQ(keysSeen, box.keys());
    EXPECT_EQ(marksOf(valuesSeen), expected);
    // The scan has read whatever was still unread, so values() must leave this count as it is.
    const int reads = t.adapter->reads;
    EXPECT_EQ(marksOf(box.values()), expected);
    EXPECT_EQ(t.adapter->reads, reads) << "values are read once";
}

TEST(StoreLoading, AFrameChangedOnTheDiskAfterOpeningIsNotReadAsRight) {
    TempDir dir;
    std::uint64_t secondFrame = 0;
    {
        CheckedStore t(dir.str());
        auto& box = t.store.openBox("marks");
        box.add(mark("first", 1));
        // Taken between the two adds: the first frame has 33 bytes, so the second starts at 33.
        secondFrame = box.writeOffset();
        box.add(mark("second", 2));
    }
    CheckedStore t(dir.str());
    auto& box = t.store.openBox("marks");
    // Changed after the opening has checked the frame, so only the first read can notice it. Byte
    // 12 lies in the label's length field.
    flipByte(dir.file("marks.box"), secondFrame + 12);
    // The untouched record still reads; the change concerns the second one alone.
    EXPECT_EQ(markOf(*box.get(Key::integer(0))), MarkFields("first", 1));
    try {
        box.values();
        ADD_FAILURE() << "read a changed frame";
    } catch (const store::Error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot read box \"marks\": the frame at byte " +
                                             std::to_string(secondFrame) +
                                             " changed on the disk since it was opened.");
    }
}

TEST(StoreLoading, ARecordThatFailsItsCheckFailsTheOpening) {
    TempDir dir;
    {
        CheckedStore t(dir.str());
        t.store.openBox("marks").add(mark("good", 1));
    }
    // A mark (type id 6) whose number is a text: the check reads it as read() would.
    const auto body = fromHex("00 01 00 00 00 26 04 01 00 00 00 78 04 01 00 00 00 79");
    const auto before = readFile(dir.file("marks.box"));
    // The forged frame has a right checksum, so it is not cut like a torn tail but decoded: key 1,
    // type byte 0x26 (32 + 6), the label x, then the text y where the number belongs.
    appendBytes(dir.file("marks.box"), forgeFrame(body));
    CheckedStore t(dir.str());
    try {
        t.store.openBox("marks");
        ADD_FAILURE() << "opened";
    } catch (const store::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open box \"marks\": the frame at byte " +
                                                  std::to_string(before.size()) + " cannot be read",
                                              0),
                  0u)
            << e.what();
    }
    // The check alone refused the record; no read was tried.
    EXPECT_EQ(t.adapter->reads, 0);
}

TEST(StoreLoading, FirstReadsFromSeveralThreadsAtOnceReadEachRecordOnce) {
    TempDir dir;
    std::vector<MarkFields> expected;
    {
        CheckedStore t(dir.str());
        std::vector<Value> marks;
        for (int i = 0; i < 3000; ++i) {
            marks.push_back(mark("m" + std::to_string(i), i));
            expected.emplace_back("m" + std::to_string(i), i);
        }
        t.store.openBox("marks").addAll(marks);
    }
    CheckedStore t(dir.str());
    const auto& box = t.store.openBox("marks");
    // Sized before the threads start: each thread writes to its own element, so neither vector
    // grows and no lock is needed.
    std::vector<std::vector<MarkFields>> seen(4);
    std::vector<MarkFields> single(4);
    {
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // The index is captured by value, since the loop changes it while the threads run.
            readers.emplace_back([&, i] {
                // Single gets of keys 0, 700, 1400 and 2100 can run while other threads are
                // already reading the whole box.
                single[i] = markOf(*box.get(Key::integer(static_cast<std::int64_t>(i * 700))));
                seen[i] = marksOf(box.values());
            });
        }
        // Joined before the results are compared and before the locals that the threads refer to
        // go away.
        for (auto& r : readers) r.join();
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], expected);
        EXPECT_EQ(single[i], expected[i * 700]);
    }
    // Four threads ask for all 3000 records; one decoded twice by threads that meet on it would
    // push the count above 3000.
    EXPECT_EQ(t.adapter->reads, 3000);
}
