// Compaction: when it runs, what it keeps, and that a failure leaves the data file alone (an
// automatic one is logged, an explicit one thrown).
#include <gtest/gtest.h>

#include <algorithm>

#include "scripted_file_system.h"
#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

// The generation tells an old version of a student's record from a newer one. Numbers take the
// same room whatever their value, so replacing a record appends a frame of the same length, and
// halves are exact in binary, so records can be compared with ==.
Value averagedRecord(int student, int generation) {
    store::Map m;
    m.emplace_back(Value("Full Name"), Value("Student " + std::to_string(student)));
    m.emplace_back(Value("BEES"), Value(0.5 * generation));
    m.emplace_back(Value("Number of Responses"), Value(generation));
    return Value(std::move(m));
}

std::string studentKey(int i) { return "Student " + std::to_string(i); }

}  // namespace

// Both conditions must hold, more than 60 superseded entries and a share above 0.15 of the live
// ones. 60 of 100 fails on the count alone; 61 / 407 is 0.1499 and stays, 61 / 406 is 0.1502 and
// compacts.
TEST(StoreCompaction, ThresholdsAreStrict) {
    struct Case {
        int live;
        int replaced;
        bool compacts;
    };
    // 60 superseded entries never compact; 61 do when 61 / live exceeds 0.15.
    const std::vector<Case> cases = {
        {100, 60, false}, {100, 61, true}, {407, 61, false}, {406, 61, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.live << " live, " << c.replaced << " replaced");
        TempDir dir;
        TestStore t(dir.str());
        auto& box = t.store.openBox("b");
        std::vector<std::pair<Key, Value>> all;
        for (int i = 0; i < c.live; ++i)
            all.emplace_back(Key::text(studentKey(i)), averagedRecord(i, 0));
        box.putAll(all);
        // The size with one frame for each live entry, which a compaction must bring the file back
        // to, since the replacements below carry the same values.
        const auto fullSize = box.writeOffset();
        std::vector<std::pair<Key, Value>> again(all.begin(), all.begin() + c.replaced);
        // One batch, so the counts are exactly those of the case when the box decides whether to
        // compact.
        box.putAll(again);
        EXPECT_EQ(box.deletedCount(), c.compacts ? 0u : static_cast<std::size_t>(c.replaced));
        // Without a compaction the file keeps the old frames and the new ones; with one it is as
        // long as before the replacements.
        EXPECT_EQ(fs::file_size(dir.file("b.box")), c.compacts ? fullSize : box.writeOffset());
        EXPECT_EQ(box.writeOffset(), fs::file_size(dir.file("b.box")));
    }
}

TEST(StoreCompaction, RebuildingOneHundredRecordsCompactsOnceAfterThe61stReplacement) {
    TempDir dir;
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("averagedDataName");
        for (int i = 0; i < 100; ++i) box.put(Key::text(studentKey(i)), averagedRecord(i, 1));
        std::vector<int> shrinksAt;
        for (int i = 0; i < 100; ++i) {
            const auto before = box.writeOffset();
            box.put(Key::text(studentKey(i)), averagedRecord(i, 2));
            // A put appends, so the write offset can fall only when a compaction has rewritten the
            // file. i + 1 turns the index into the number of replacements made.
            if (box.writeOffset() < before) shrinksAt.push_back(i + 1);
        }
        EXPECT_EQ(shrinksAt, std::vector<int>{61});
        // The 61st replacement resets the count, and the 39 after it stay under the threshold.
        EXPECT_EQ(box.deletedCount(), 39u);
        EXPECT_FALSE(fs::exists(dir.file("averageddataname.boxc")));
    }
    TestStore t(dir.str());
    auto& box = t.store.openBox("averagedDataName");
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(box.deletedCount(), 39u);  // frames met while loading count too
    // The file holds 139 frames here, 100 live and 39 superseded, and the later frame of a key
    // must win.
    ASSERT_EQ(box.length(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(box.get(Key::text(studentKey(i))), averagedRecord(i, 2));
}

TEST(StoreCompaction, KeepsIntegerAndTextEntriesAndLaterWritesAppendAfterThem) {
    // 3 << 19 is 1,572,864 bytes, or 1.5 MiB.
    const std::string bigText(3 << 19, 'x');
    TempDir dir;
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("b");
        for (int i = 0; i < 50; ++i) box.add(Value(i));
        for (int i = 0; i < 20; ++i) box.put(Key::text(studentKey(i)), averagedRecord(i, 1));
        // Larger than the copy's buffer, between frames that go.
        box.put(Key::text("big"), Value(bigText));
        // Eighty replacements over 71 live entries: the 61st, at the start of the last round,
        // already sets off an automatic compaction, so the explicit one below works on a file that
        // has been rewritten before.
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 20; ++i)
                box.put(Key::text(studentKey(i)), averagedRecord(i, round + 2));
        }
        // An integer entry whose frame now lies after the text entries' frames.
        box.put(Key::integer(5), Value(500));
        // A removed entry must be gone after the compaction and stay gone after the reopen, unlike
        // key 5, which was only replaced.
        box.remove(Key::integer(3));
        box.compact();
        EXPECT_EQ(box.deletedCount(), 0u);
        // Goes in under key 50, the next after 49. It shows that the box writes at the end of the
        // new file; a stale offset or handle would lose this entry or damage the file, which the
        // reopen below would notice.
        box.add(Value(50));
    }
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(box.deletedCount(), 0u);
    // Integer keys 0 to 50 without 3 make 50; the 20 students and "big" make 21.
    EXPECT_EQ(box.length(), 50u + 21u);
    EXPECT_FALSE(box.containsKey(Key::integer(3)));
    EXPECT_EQ(box.get(Key::integer(4)), Value(4));
    EXPECT_EQ(box.get(Key::integer(5)), Value(500));
    EXPECT_EQ(box.get(Key::text("big")), Value(bigText));
    EXPECT_EQ(box.get(Key::integer(50)), Value(50));
    // The last round is 3, and round + 2 makes that generation 5.
    EXPECT_EQ(box.get(Key::text(studentKey(7))), averagedRecord(7, 5));
}

// The file is cut while the box is open, so the index in memory still points at bytes that are no
// longer there. The compaction has to notice this while copying and give up before it replaces
// anything.
TEST(StoreCompaction, DataFileShorterThanTheIndexFailsWithUnexpectedEof) {
    TempDir dir;
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    for (int i = 0; i < 10; ++i) box.put(Key::text(studentKey(i)), averagedRecord(i, 1));
    // Leaves one superseded frame to drop and puts the live frame of student 0 last, where the cut
    // below goes through it.
    box.put(Key::text(studentKey(0)), averagedRecord(0, 2));
    shrinkFile(dir.file("b.box"), 20);
    // Taken after the cut: the failed compaction must keep even the shortened file byte for byte.
    const auto before = readFile(dir.file("b.box"));
    try {
        box.compact();
        ADD_FAILURE() << "no error";
    } catch (const store::Error& e) {
        EXPECT_STREQ(e.what(), "Could not compact box: Unexpected EOF.");
    }
    EXPECT_EQ(readFile(dir.file("b.box")), before);
    EXPECT_FALSE(fs::exists(dir.file("b.boxc")));
    // A second request tries again and says so again; nothing pretends it compacted.
    EXPECT_THROW(box.compact(), store::Error);
    // The count still stands at 1, since a failed compaction must not reset it.
    EXPECT_EQ(box.deletedCount(), 1u);
    EXPECT_EQ(readFile(dir.file("b.box")), before);
}

namespace {

// The ways a compaction can fail, each on a file system of its own.
struct CompactionFault {
    const char* name;
    // A factory rather than a finished object, because a file system keeps the state of its faults
    // and each test needs a fresh one.
    std::function<std::shared_ptr<store::FileSystem>()> make;
};

// Every fault is tied to the ending .boxc, the file a compaction writes to, so ordinary writes to
// the .box file go through and the tests can fill the box first. Between them the faults hit each
// stage in turn: creating the copy, filling it, flushing it and renaming it over the data file.
std::vector<CompactionFault> compactionFaults() {
    const auto scripted = [](const char* op) {
        // Captured by value: the inner function runs long after the call to scripted has returned,
        // and a reference to its parameter would dangle.
        return [op] {
            auto f = std::make_shared<ScriptedFileSystem>();
            f->failOn(op, ".boxc");
            return std::shared_ptr<store::FileSystem>(f);
        };
    };
    return {
        {"compaction file cannot be created", scripted("open")},
        {"compaction file fills up half-way",
         [] {
             auto f = std::make_shared<FaultyFileSystem>();
             f->faults->pathSuffix = ".boxc";
             f->faults->writeBudget = 100;
             return std::shared_ptr<store::FileSystem>(f);
         }},
        {"compaction file cannot be flushed", scripted("sync")},
        {"rename over the data file refused", scripted("rename")},
    };
}

// Batches start at student 0, so a smaller batch of a later generation replaces the first records
// of a larger one.
std::vector<std::pair<Key, Value>> studentRecords(int count, int generation) {
    std::vector<std::pair<Key, Value>> all;
    for (int i = 0; i < count; ++i)
        all.emplace_back(Key::text(studentKey(i)), averagedRecord(i, generation));
    return all;
}

}  // namespace

TEST(StoreCompaction, FailedAutomaticCompactionIsLoggedAndTheWriteStands) {
    for (const auto& fault : compactionFaults()) {
        SCOPED_TRACE(fault.name);
        TempDir dir;
        {
            TestStore t(dir.str());
            t.store.setFileSystem(fault.make());
            auto& box = t.store.openBox("b");
            box.putAll(studentRecords(100, 1));
            // Exactly 60, the most that never compacts, so the log has to be empty still.
            for (int i = 0; i < 60; ++i) box.put(Key::text(studentKey(i)), averagedRecord(i, 2));
            EXPECT_TRUE(t.log.empty());
            const auto sizeBefore = box.writeOffset();
            // The 61st replacement starts a compaction, which fails: the put itself succeeded.
            EXPECT_NO_THROW(box.put(Key::text(studentKey(60)), averagedRecord(60, 2)));
            // One line for the one attempt; the test stops here if there is none, as the next
            // check reads t.log[0].
            ASSERT_EQ(t.log.size(), 1u);
            EXPECT_EQ(
                t.log[0].rfind("Could not compact box \"b\"; its data file is kept as it was (", 0),
                0u)
                << t.log[0];
            // The frame of the put was appended and stayed, although the compaction that followed
            // it failed.
            EXPECT_GT(box.writeOffset(), sizeBefore);
            EXPECT_EQ(fs::file_size(dir.file("b.box")), box.writeOffset());
            EXPECT_FALSE(fs::exists(dir.file("b.boxc")));
            EXPECT_EQ(box.get(Key::text(studentKey(60))), averagedRecord(60, 2));
            // The box goes on taking writes.
            box.put(Key::text(studentKey(61)), averagedRecord(61, 2));
            EXPECT_EQ(fs::file_size(dir.file("b.box")), box.writeOffset());
        }
        // This store uses the ordinary file system, so what it finds is what really reached the
        // file.
        TestStore t(dir.str());
        auto& box = t.store.openBox("b");
        EXPECT_TRUE(t.log.empty());
        // Each write reached the file once: 100 frames and 62 replacements, nothing twice.
        EXPECT_EQ(countWholeFrames(dir.file("b.box")), 162u);
        EXPECT_EQ(box.writeOffset(), fs::file_size(dir.file("b.box")));
        // 62 superseded entries are over the threshold, yet they are still all counted: opening a
        // box does not compact it.
        EXPECT_EQ(box.deletedCount(), 62u);
        ASSERT_EQ(box.length(), 100u);
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(box.get(Key::text(studentKey(i))), averagedRecord(i, i < 62 ? 2 : 1)) << i;
        }
    }
}

// Ten replacements are far below the threshold, so the explicit call is the only compaction here.
// Its caller gets the exception, and the log stays empty so that the failure is not reported
// twice.
TEST(StoreCompaction, FailedExplicitCompactionThrowsAndKeepsTheDataFile) {
    for (const auto& fault : compactionFaults()) {
        SCOPED_TRACE(fault.name);
        TempDir dir;
        {
            TestStore t(dir.str());
            t.store.setFileSystem(fault.make());
            auto& box = t.store.openBox("b");
            box.putAll(studentRecords(100, 1));
            box.putAll(studentRecords(10, 2));
            const auto before = readFile(dir.file("b.box"));
            EXPECT_THROW(box.compact(), std::system_error);
            EXPECT_EQ(readFile(dir.file("b.box")), before);
            EXPECT_FALSE(fs::exists(dir.file("b.boxc")));
            EXPECT_TRUE(t.log.empty());
            // Had the failure upset the write offset or the open file, this entry would be
            // misplaced or missing after the reopen.
            box.put(Key::text("late"), Value("still written"));
            EXPECT_EQ(fs::file_size(dir.file("b.box")), box.writeOffset());
        }
        TestStore t(dir.str());
        auto& box = t.store.openBox("b");
        EXPECT_TRUE(t.log.empty());
        // The 100 students and "late".
        EXPECT_EQ(box.length(), 101u);
        EXPECT_EQ(box.get(Key::text(studentKey(9))), averagedRecord(9, 2));
        EXPECT_EQ(box.get(Key::text("late")), Value("still written"));
    }
}

// A compaction that failed once (the disk was full, the file was held) runs again later:
// explicitly at once, automatically after as many deletions again.
TEST(StoreCompaction, AFailedCompactionIsRetriedOnceTheFaultIsGone) {
    for (const bool automatic : {false, true}) {
        SCOPED_TRACE(automatic ? "automatic" : "explicit");
        TempDir dir;
        TestStore t(dir.str());
        // This variable does not get in the way of fs::exists below: a name in front of :: is
        // looked up among namespaces and types only.
        auto fs = std::make_shared<ScriptedFileSystem>();
        // The last argument limits the fault to one failure, so the second attempt can succeed.
        fs->failOn("open", ".boxc", 1);
        t.store.setFileSystem(fs);
        auto& box = t.store.openBox("b");
        box.putAll(studentRecords(100, 1));
        if (automatic) {
            for (int i = 0; i < 61; ++i) box.put(Key::text(studentKey(i)), averagedRecord(i, 2));
            ASSERT_EQ(t.log.size(), 1u);  // the 61st replacement's compaction failed
            EXPECT_EQ(box.deletedCount(), 61u);
            // Not retried on every write...
            for (int i = 61; i < 100; ++i) box.put(Key::text(studentKey(i)), averagedRecord(i, 2));
            // 61 from before and 39 more, with no attempt in between: trying on each write would
            // copy the whole file every time while the fault lasts.
            EXPECT_EQ(box.deletedCount(), 100u);
            // ...but once as many deletions again have come.
            for (int i = 0; i < 22; ++i) box.put(Key::text(studentKey(i)), averagedRecord(i, 3));
            // The failure came at 61 deletions, so the next attempt is due at 122, which is 100
            // plus these 22. It succeeds and resets the count.
            EXPECT_EQ(box.deletedCount(), 0u);
            // Still the line of the first failure; the retry added none.
            EXPECT_EQ(t.log.size(), 1u);
        } else {
            box.putAll(studentRecords(10, 2));
            EXPECT_THROW(box.compact(), std::system_error);
            // The count survives the failure, so the next call still knows there is something to
            // drop.
            EXPECT_EQ(box.deletedCount(), 10u);
            box.compact();
            EXPECT_EQ(box.deletedCount(), 0u);
        }
        EXPECT_FALSE(fs::exists(dir.file("b.boxc")));
        EXPECT_EQ(fs::file_size(dir.file("b.box")), box.writeOffset());
        EXPECT_EQ(countWholeFrames(dir.file("b.box")), 100u);
        for (int i = 0; i < 100; ++i) {
            // In the automatic run all 100 records reached generation 2 and the first 22 went on
            // to 3; in the explicit run only the first ten were replaced.
            const int generation = automatic ? (i < 22 ? 3 : 2) : (i < 10 ? 2 : 1);
            EXPECT_EQ(box.get(Key::text(studentKey(i))), averagedRecord(i, generation)) << i;
        }
    }
}

// A large deletion is one write, and the compaction after it leaves no byte of what went;
// by Keys or by integer keys alike.
TEST(StoreCompaction, RemoveAllIsOneWriteAndCompactionDropsEveryByteOfTheRemoved) {
    for (const bool asIntegers : {false, true}) {
        SCOPED_TRACE(asIntegers ? "removeIntegerKeys" : "removeAll");
        TempDir dir;
        auto fs = std::make_shared<ScriptedFileSystem>();
        TestStore t(dir.str());
        t.store.setFileSystem(fs);
        auto& box = t.store.openBox("people");
        std::vector<Value> values;
        // Even keys hold "GONE" and odd ones "keep-" with their number, so 25 of each, and the
        // removed text can be searched for in the raw file.
        for (int i = 0; i < 50; ++i)
            values.emplace_back(i % 2 ? "keep-" + std::to_string(i) : "GONE");
        box.addAll(std::move(values));
        std::vector<std::uint32_t> gone;
        for (std::uint32_t i = 0; i < 50; i += 2) gone.push_back(i);
        gone.push_back(999);  // not stored: passed over
        gone.push_back(4);    // twice: once
        // Called twice with the same keys: first against a failing write, then for real. That the
        // second call still finds 25 entries to remove shows that the first left the box
        // untouched.
        const auto remove = [&] {
            if (asIntegers) {
                box.removeIntegerKeys(gone);
            } else {
                std::vector<Key> keys;
                for (const std::uint32_t k : gone) keys.push_back(Key::integer(k));
                box.removeAll(keys);
            }
        };

        // Counts the write calls the file system has recorded so far; comparing two counts gives
        // the writes made in between.
        const auto writes = [&] {
            return std::count_if(fs->calls().begin(), fs->calls().end(),
                                 [](const std::string& c) { return c.starts_with("write "); });
        };
        // A write that fails changes nothing.
        fs->failOn("write", "people.box", 1);
        EXPECT_THROW(remove(), std::system_error);
        EXPECT_EQ(box.length(), 50u);
        EXPECT_EQ(box.deletedCount(), 0u);
        // Taken after the failed attempt, so that attempt does not count towards the one write
        // allowed.
        const auto before = writes();
        remove();
        EXPECT_EQ(writes(), before + 1);
        // 25 even keys are gone. The unknown 999 and the repeated 4 must not show up in either
        // count.
        EXPECT_EQ(box.length(), 25u);
        EXPECT_EQ(box.deletedCount(), 25u);  // 25 removed: under the automatic threshold
        auto bytes = readFile(dir.file("people.box"));
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), "GONE", "GONE" + 4), bytes.end());

        box.compact();
        bytes = readFile(dir.file("people.box"));
        EXPECT_EQ(std::search(bytes.begin(), bytes.end(), "GONE", "GONE" + 4), bytes.end());
        // The file ends where the next write goes, so no remainder of the old, longer file is left
        // behind it.
        EXPECT_EQ(bytes.size(), box.writeOffset());
        // Closed before another store opens the same directory, which then checks that the
        // compacted file can be read back.
        t.store.closeAll();
        TestStore again(dir.str());
        auto& reopened = again.store.openBox("people");
        EXPECT_EQ(reopened.length(), 25u);
        EXPECT_EQ(reopened.get(Key::integer(49)), Value("keep-49"));
    }
}
