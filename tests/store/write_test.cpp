// Writing to a box: automatic keys, batches, the undo of a failed write, clearing, closing,
// removal and the type and name rules of opening.
#include <gtest/gtest.h>

#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

// Keys come from one counter, where autoKey is the last key handed out and the next key is one
// more. An empty box starts at -1, so the first add gets 0 and the batch of two after it gets 1
// and 2.
TEST(StoreWriting, FirstOpeningCreatesTheFilesAndKeysStartAtZero) {
    TempDir dir;
    TestStore t(dir.str());
    // The mixed-case name is lowered for the files on disk, which matters where file names are
    // case-sensitive.
    auto& box = t.store.openBox("SurveyResponses");
    EXPECT_TRUE(fs::exists(dir.file("surveyresponses.box")));
    EXPECT_TRUE(fs::exists(dir.file("surveyresponses.lock")));
    // Opening writes no header: a new box is a file of zero bytes, the same state that clear()
    // returns to.
    EXPECT_EQ(fs::file_size(dir.file("surveyresponses.box")), 0u);
    EXPECT_EQ(box.autoKey(), -1);
    EXPECT_EQ(box.add(Value("a")), 0u);
    EXPECT_EQ(box.addAll({Value("b"), Value("c")}), (std::vector<std::uint32_t>{1, 2}));
    // Any capitalisation names the same box.
    EXPECT_TRUE(t.store.isBoxOpen("SURVEYRESPONSES"));
    // The addresses are compared, so a second opening must hand back the very same object and not
    // an equal one.
    EXPECT_EQ(&t.store.openBox("surveyresponses"), &box);
}

// The counter is rebuilt from the stored keys on opening. 41 is written before 7, so taking the
// last integer key instead of the highest would give 8, not 42, and the text key must not count at
// all.
TEST(StoreWriting, NextAutomaticKeyFollowsTheHighestStoredKeyAfterAReopenAndZeroAfterClear) {
    TempDir dir;
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("b");
        box.put(Key::integer(41), Value(1));
        box.put(Key::text("x"), Value(2));
        box.put(Key::integer(7), Value(3));
    }
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    EXPECT_EQ(box.autoKey(), 41);
    EXPECT_EQ(box.add(Value(4)), 42u);
    // clear() returns how many entries it dropped: the three put before the reopen and the one
    // just added.
    EXPECT_EQ(box.clear(), 4u);
    EXPECT_EQ(fs::file_size(dir.file("b.box")), 0u);
    EXPECT_EQ(box.deletedCount(), 0u);
    EXPECT_EQ(box.add(Value(5)), 0u);
    // This store stays alive to the end of the test, so its boxes must be closed explicitly before
    // a second store opens the same directory.
    t.store.closeAll();
    TestStore again(dir.str());
    EXPECT_EQ(again.store.openBox("b").entries(),
              (std::vector<std::pair<Key, Value>>{{Key::integer(0), Value(5)}}));
}

// Keys kept elsewhere (an import's history) must not be handed out again after their
// entries were deleted and compacted away; the raise holds until the box closes.
TEST(StoreWriting, ARaisedAutomaticKeyIsNotHandedOutAgainAfterDeletionAndCompaction) {
    TempDir dir;
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    box.addAll({Value(0), Value(1), Value(2), Value(3), Value(4)});
    // The highest key still stored is now 2. A counter recomputed from the entries would hand out
    // 3 again.
    box.removeIntegerKeys({3, 4});
    box.compact();
    EXPECT_EQ(box.autoKey(), 4);  // the compaction keeps it
    box.raiseAutoKey(9);
    box.raiseAutoKey(6);  // never lowered
    EXPECT_EQ(box.add(Value(5)), 10u);
    box.raiseAutoKey(std::int64_t{1} << 40);  // clamped to the highest key
    EXPECT_EQ(box.autoKey(), 4294967295);
    EXPECT_THROW(box.add(Value(6)), store::Error);
}

TEST(StoreWriting, IntegerKeysInARangeAreFoundByTheKeysHeld) {
    TempDir dir;
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    // A text key in the box must turn up in no range and in no count.
    box.put(Key::text("t"), Value(0));
    for (const std::int64_t k : {std::int64_t{0}, std::int64_t{2}, std::int64_t{3}, std::int64_t{7},
                                 std::int64_t{4294967295}})
        box.put(Key::integer(k), Value(1));
    struct Case {
        std::uint32_t first, last;
        std::vector<std::uint32_t> keys;
    };
    // Both bounds are inclusive, as 7..7 finding 7 shows. The ranges 4..6 and 8..4294967294 lie
    // wholly in gaps between held keys, and 4294967295 as a bound must not overflow.
    const Case cases[] = {
        {0, 4294967295u, {0, 2, 3, 7, 4294967295u}},
        {1, 6, {2, 3}},
        {4, 6, {}},
        {7, 7, {7}},
        {8, 4294967294u, {}},
        {5, 1, {}},  // backwards: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        EXPECT_EQ(box.integerKeysIn(c.first, c.last), c.keys);
        EXPECT_EQ(box.countIntegerKeysIn(c.first, c.last), c.keys.size());
    }
}

TEST(StoreWriting, FailedWriteUndoesTheBatchAndRestoresThePosition) {
    TempDir dir;
    auto fsys = std::make_shared<FaultyFileSystem>();
    // The suffix is compared when a file is opened, so it has to be set before openBox. The lock
    // file ends differently and stays unaffected.
    fsys->faults->pathSuffix = "b.box";
    TestStore t(dir.str());
    t.store.setFileSystem(fsys);
    auto& box = t.store.openBox("b");
    box.putAll({{Key::text("a"), Value(1)}, {Key::text("b"), Value(2)}});
    const auto sizeBefore = fs::file_size(dir.file("b.box"));
    const auto offsetBefore = box.writeOffset();

    // The limits are shared with the file already open, so this acts at once. The faulty file
    // really writes the first 10 bytes before it throws, which leaves a torn piece on disk for the
    // box to cut off.
    fsys->faults->writeBudget = 10;  // the batch stops after 10 bytes
    EXPECT_THROW(box.putAll({{Key::text("a"), Value(10)}, {Key::text("c"), Value(30)}}),
                 std::system_error);
    // The batch both overwrites a key and adds one, so the undo must bring back the old value of
    // "a" as well as drop "c".
    EXPECT_EQ(box.get(Key::text("a")), Value(1));
    EXPECT_FALSE(box.containsKey(Key::text("c")));
    EXPECT_EQ(box.deletedCount(), 0u);
    // The remembered position and the real file length are checked separately: if only one went
    // back, the next write would leave a gap or land on the wrong bytes.
    EXPECT_EQ(box.writeOffset(), offsetBefore);
    EXPECT_EQ(fs::file_size(dir.file("b.box")), sizeBefore);

    // A failed add keeps the automatic key raised.
    fsys->faults->writeBudget = 3;
    EXPECT_THROW(box.add(Value(99)), std::system_error);
    EXPECT_EQ(box.autoKey(), 0);
    EXPECT_FALSE(box.containsKey(Key::integer(0)));

    // The next write lands where the failed one began.
    fsys->faults->writeBudget = -1;
    // Key 0 went to the failed add and is skipped, so this one gets 1.
    EXPECT_EQ(box.add(Value(5)), 1u);
    box.put(Key::text("d"), Value(4));
    t.store.closeAll();

    TestStore again(dir.str());
    auto& back = again.store.openBox("b");
    EXPECT_TRUE(again.log.empty());  // no torn frame was left behind
    // Entries come back in key order, integers before texts, not in the order written: key 1 was
    // stored after "a" and "b".
    EXPECT_EQ(back.entries(), (std::vector<std::pair<Key, Value>>{{Key::integer(1), Value(5)},
                                                                  {Key::text("a"), Value(1)},
                                                                  {Key::text("b"), Value(2)},
                                                                  {Key::text("d"), Value(4)}}));
}

TEST(StoreWriting, UnknownRecordTypeIsRefusedAndChangesNothing) {
    struct Stranger final : store::Record {};
    TempDir dir;
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    box.add(Value("kept"));
    const auto size = fs::file_size(dir.file("b.box"));
    const Value stranger(store::RecordPtr(std::make_shared<Stranger>()));
    try {
        // The writable value comes first on purpose: it must not be stored when a later one in the
        // same batch is refused.
        box.addAll({Value("x"), stranger});
        ADD_FAILURE() << "no error";
    } catch (const store::Error& e) {
        // rfind with position 0 tests for a prefix. The rest of the message is left open.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write, unknown type: ", 0), 0u) << e.what();
    }
    EXPECT_EQ(box.values(), std::vector<Value>{Value("kept")});
    EXPECT_EQ(box.autoKey(), 2);  // raised for both values of the refused batch
    EXPECT_EQ(fs::file_size(dir.file("b.box")), size);
    // The byte 0xFF never occurs in valid UTF-8, so this text is refused, again without the file
    // growing.
    EXPECT_THROW(box.put(Key::text("t"), Value("bad \xFF")), store::Error);
    EXPECT_EQ(fs::file_size(dir.file("b.box")), size);
}

TEST(StoreWriting, RemoveWritesADeletionFrame) {
    TempDir dir;
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("b");
        box.putAll({{Key::text("a"), Value(1)}, {Key::text("b"), Value(2)}});
        box.remove(Key::text("a"));
        EXPECT_EQ(box.deletedCount(), 1u);
    }
    // Reading the file again must replay the removal: "a" stays gone, and the deleted count is
    // rebuilt from the file as 1.
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    EXPECT_EQ(box.keys(), std::vector<Key>{Key::text("b")});
    EXPECT_EQ(box.deletedCount(), 1u);
}

TEST(StoreWriting, ClosedBoxRefusesEverythingAndGivesUpItsLock) {
    TempDir dir;
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    box.add(Value(1));
    box.close();
    box.close();  // a second close does nothing
    EXPECT_FALSE(t.store.isBoxOpen("b"));
    EXPECT_FALSE(fs::exists(dir.file("b.lock")));
    // The lambdas hold the box by reference, so the object must outlive its own closing. Reads,
    // writes and maintenance must all fail with the same message.
    const std::vector<std::function<void()>> operations = {
        [&] { box.values(); },
        [&] { box.entries(); },
        [&] { box.add(Value(2)); },
        [&] { box.put(Key::text("k"), Value(2)); },
        [&] { box.clear(); },
        [&] { box.compact(); },
        [&] { box.get(Key::integer(0)); },
        [&] { box.length(); },
    };
    for (const auto& op : operations) {
        try {
            op();
            ADD_FAILURE() << "no error";
        } catch (const store::Error& e) {
            EXPECT_STREQ(e.what(), "Box has already been closed.");
        }
    }
    // Closing loses nothing: the name can be opened again and the value is still there.
    EXPECT_EQ(t.store.openBox("b").values(), std::vector<Value>{Value(1)});
}

TEST(StoreOpening, ValueTypeAndNameRules) {
    TempDir dir;
    TestStore t(dir.str());
    const store::BoxType pointType = std::type_index(typeid(Point));
    auto& typed = t.store.openBox("points", pointType);
    // The name matches the open box whatever its capitals, but no type is given, so the mismatch
    // is an error instead of an untyped view of the same box.
    EXPECT_THROW(t.store.openBox("Points"), store::Error);
    EXPECT_THROW(t.store.box("points"), store::Error);
    EXPECT_EQ(&t.store.box("POINTS", pointType), &typed);
    // box() only looks up open boxes. Unlike openBox, it does not create a missing one.
    EXPECT_THROW(t.store.box("nothing"), store::Error);
    // A typed box takes only its record type.
    EXPECT_THROW(typed.add(Value("text")), store::Error);
    EXPECT_NO_THROW(typed.add(point("p", 1)));

    t.store.openBox("plain");
    // The type check works in the other direction too: an untyped box cannot be fetched as a typed
    // one.
    EXPECT_THROW(t.store.box("plain", pointType), store::Error);
}

TEST(StoreOpening, HomeDirectoryIsCreatedAndATrailingBackslashDropped) {
    TempDir dir;
    // On POSIX a backslash is an ordinary file name character, so if it were kept the folder would
    // be named "b\" and the path checked below would not exist.
    TestStore t((dir.path() / "a" / "b").string() + "\\");
    t.store.openBox("x").add(Value(1));
    EXPECT_TRUE(fs::exists(dir.path() / "a" / "b" / "x.box"));
}

TEST(StoreWriting, AddingPastTheHighestIntegerKeyIsRefusedBeforeAnythingChanges) {
    TempDir dir;
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    // One below the highest key, so exactly one more add fits before the keys run out.
    box.put(Key::integer(4294967294LL), Value(1));
    EXPECT_EQ(box.add(Value(2)), 4294967295u);
    const auto size = fs::file_size(dir.file("b.box"));
    EXPECT_THROW(box.add(Value(3)), store::Error);
    // The batch is refused as a whole. Key, length and file size are compared afterwards to show
    // that no part of it was applied.
    EXPECT_THROW(box.addAll({Value(3), Value(4)}), store::Error);
    EXPECT_EQ(box.autoKey(), 4294967295LL);
    EXPECT_EQ(box.length(), 2u);
    EXPECT_EQ(fs::file_size(dir.file("b.box")), size);
}
