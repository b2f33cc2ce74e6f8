// Keeping the bytes of a damaged tail aside before the data file is cut: the copy gets a name
// of its own, reaches the device before the cut, and when it cannot be made nothing is cut.
#include "store/damaged_tail.h"

#include <gtest/gtest.h>

#include <regex>

#include "scripted_file_system.h"
#include "store_test_support.h"

using namespace storetest;
using store::Value;

namespace {

// Damages a box on disk, opens it again and checks what became of the bytes behind the last whole
// frame. writeDamagedBox builds the file and returns the offset of the cut; the tests compare the
// kept copy with tailFrom of the bytes read before the opening. Scripted and faulty file systems
// record calls or make one fail. They are handed to the store before openBox, since the copy and
// the cut both happen during the opening. The last two tests find and remove copies through the
// store.
constexpr const char* kBox = "damaged";

// Three records and a torn fourth frame; returns the offset where the damage starts.
std::uint64_t writeDamagedBox(const TempDir& dir) {
    TestStore t(dir.str());
    auto& box = t.store.openBox(kBox);
    box.addAll({Value("a"), Value("b"), Value("c")});
    // Taken before the fourth add, so it is where that frame starts. A text frame under an integer
    // key takes 18 bytes besides its text: "a", "b" and "c" fill bytes 0 to 56 and this is 57. The
    // fourth frame has 22 bytes; losing 3 leaves a tail of 19 in a file of 76.
    const std::uint64_t end = box.writeOffset();
    box.add(Value("torn"));
    t.store.closeAll();
    shrinkFile(dir.file("damaged.box"), 3);
    return end;
}

// The offset must not exceed the size; at the size itself the result is empty.
std::vector<std::uint8_t> tailFrom(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()};
}

}  // namespace

TEST(StoreDamagedTail, NameCarriesTheUtcTime) {
    // 2026-03-05T09:07:02Z, and a moment before the epoch.
    EXPECT_EQ(
        store::damagedTailName("/d/x.box", std::chrono::system_clock::from_time_t(1772701622)),
        "/d/x.box.damaged-20260305T090702");
    // One second before the epoch belongs to the day before it: a division by 86400 that rounds
    // toward zero would give day 0 and so 1970-01-01.
    EXPECT_EQ(store::damagedTailName("x.box", std::chrono::system_clock::from_time_t(-1)),
              "x.box.damaged-19691231T235959");
}

TEST(StoreDamagedTail, CopyNeverReplacesAnEarlierFile) {
    TempDir dir;
    const auto cut = writeDamagedBox(dir);
    const auto before = readFile(dir.file("damaged.box"));
    // Earlier copies under every name the opening could pick around now, "-1" included.
    const auto now = std::chrono::system_clock::now();
    std::vector<fs::path> earlier;
    // Five seconds around now, so that a tick of the clock before the opening still meets a taken
    // name. Two names for each second make ten files, and with both taken the copy needs yet
    // another suffix.
    for (int s = -2; s <= 2; ++s) {
        const std::string base =
            store::damagedTailName(dir.file("damaged.box").string(), now + std::chrono::seconds(s));
        for (const std::string& name : {base, base + "-1"}) {
            earlier.emplace_back(name);
            // The second byte tells the seconds apart: both files for s = -2 hold 0, both for s =
            // 2 hold 4.
            writeFile(name, {0xEE, static_cast<std::uint8_t>(s + 2)});
        }
    }
    TestStore t(dir.str());
    EXPECT_EQ(t.store.openBox(kBox).length(), 3u);

    const auto kept = keptDamagedFiles(dir, kBox);
    ASSERT_EQ(kept.size(), earlier.size() + 1);
    std::vector<fs::path> fresh;
    // set_difference needs both ranges sorted. The earlier names were added in ascending time,
    // each base name before its longer "-1" form.
    std::set_difference(kept.begin(), kept.end(), earlier.begin(), earlier.end(),
                        std::back_inserter(fresh));
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(std::regex_match(fresh[0].filename().string(),
                                 std::regex(R"(damaged\.box\.damaged-\d{8}T\d{6}(-\d+)?)")))
        << fresh[0];
    EXPECT_EQ(readFile(fresh[0]), tailFrom(before, cut));
    // Two neighbouring files share a second, so i / 2 gives back the byte written: files 6 and 7
    // came from s = 1 and hold 3.
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        EXPECT_EQ(readFile(earlier[i]),
                  (std::vector<std::uint8_t>{0xEE, static_cast<std::uint8_t>(i / 2)}));
    }
}

TEST(StoreDamagedTail, CopyReachesTheDeviceBeforeTheDataFileIsCut) {
    TempDir dir;
    const auto cut = writeDamagedBox(dir);
    auto fsys = std::make_shared<ScriptedFileSystem>();
    TestStore t(dir.str());
    t.store.setFileSystem(fsys);
    t.store.openBox(kBox);
    const auto kept = keptDamagedFiles(dir, kBox);
    ASSERT_EQ(kept.size(), 1u);
    const std::string copy = kept[0].string();
    const std::string data = dir.file("damaged.box").string();
    // Of the calls on the copy and the truncation of the data file, in order:
    std::vector<std::string> steps;
    // Other calls on the data file are left out, but a further call on the copy would land in the
    // list and fail the comparison.
    for (const auto& c : fsys->calls()) {
        if (c.ends_with(copy) || c == "truncate " + data) steps.push_back(c);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"open " + copy, "write " + copy, "sync " + copy,
                                               "truncate " + data}));
    EXPECT_EQ(fs::file_size(dir.file("damaged.box")), cut);
}

TEST(StoreDamagedTail, CopyThatCannotBeMadeLeavesTheDataFileUncut) {
    for (const char* op : {"open", "write", "sync"}) {
        SCOPED_TRACE(op);
        TempDir dir;
        const auto cut = writeDamagedBox(dir);
        const auto before = readFile(dir.file("damaged.box"));
        auto fsys = std::make_shared<ScriptedFileSystem>();
        // The pattern hits the copy alone: the name damaged.box has no ".damaged-" in it, so the
        // data file can still be opened and read.
        fsys->failOn(op, ".damaged-");
        TestStore t(dir.str());
        t.store.setFileSystem(fsys);
        try {
            t.store.openBox(kBox);
            ADD_FAILURE() << "opened";
        } catch (const store::Error& e) {
            const std::string m = e.what();
            // rfind from position 0 gives 0 just when the message begins with this text. With the
            // cut at 57 in a file of 76 bytes it names byte 57 and 19 bytes; the system's own
            // wording after the last colon is left open.
            EXPECT_EQ(m.rfind("Cannot open box \"damaged\": its data file is damaged at byte " +
                                  std::to_string(cut) + " and the " +
                                  std::to_string(before.size() - cut) +
                                  " bytes from there on could not be kept aside, so nothing was "
                                  "cut (Cannot " +
                                  op + " *.damaged-* (test): ",
                              0),
                      0u)
                << m;
            EXPECT_TRUE(m.ends_with(").")) << m;
        }
        // A failed opening leaves neither an open box nor a lock file, either of which could stand
        // in the way of the second attempt below.
        EXPECT_FALSE(t.store.isBoxOpen(kBox));
        EXPECT_EQ(readFile(dir.file("damaged.box")), before);
        EXPECT_TRUE(keptDamagedFiles(dir, kBox).empty());  // a half-written copy is removed
        EXPECT_FALSE(fs::exists(dir.file("damaged.lock")));
        EXPECT_TRUE(t.log.empty());

        // Once the copy can be written, the same store opens the box.
        fsys->clearRules();
        EXPECT_EQ(t.store.openBox(kBox).values(),
                  (std::vector<Value>{Value("a"), Value("b"), Value("c")}));
        const auto kept = keptDamagedFiles(dir, kBox);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readFile(kept[0]), tailFrom(before, cut));
    }
}

TEST(StoreDamagedTail, RefusedCutRemovesTheCopyAndFailsTheOpening) {
    TempDir dir;
    writeDamagedBox(dir);
    const auto before = readFile(dir.file("damaged.box"));
    auto fsys = std::make_shared<FaultyFileSystem>();
    // The copy's name ends in its time and not in damaged.box, so the copy is written and the cut
    // after it is what fails.
    fsys->faults->pathSuffix = "damaged.box";
    fsys->faults->truncateFailures = 1;
    TestStore t(dir.str());
    t.store.setFileSystem(fsys);
    EXPECT_THROW(t.store.openBox(kBox), std::system_error);
    EXPECT_EQ(readFile(dir.file("damaged.box")), before);
    EXPECT_TRUE(keptDamagedFiles(dir, kBox).empty());  // the file still holds those bytes
    EXPECT_FALSE(fs::exists(dir.file("damaged.lock")));
    EXPECT_TRUE(t.log.empty());
}

TEST(StoreDamagedTail, CopiesAreFoundAndRemovedByTheirBoxAlone) {
    TempDir dir;
    writeDamagedBox(dir);
    {
        TestStore t(dir.str());
        t.store.openBox(kBox);
    }
    // A second damage of the same box, and copies of other boxes whose names begin alike.
    appendBytes(dir.file("damaged.box"), {0x09, 0x00, 0x00});
    // The name damagedx begins with this box's name, and dam is the beginning of it: a search by
    // bare prefix would take the first for a copy of this box.
    writeFile(dir.file("damagedx.box.damaged-20260101T000000"), {1});
    writeFile(dir.file("dam.box.damaged-20260101T000000"), {2});
    auto fsys = std::make_shared<ScriptedFileSystem>();
    TestStore t(dir.str());
    t.store.setFileSystem(fsys);
    t.store.openBox(kBox);
    const auto kept = keptDamagedFiles(dir, kBox);
    // One copy from each opening. Both can fall into the same second, and then a suffix keeps them
    // apart.
    ASSERT_EQ(kept.size(), 2u);
    const std::vector<std::string> expected{kept[0].string(), kept[1].string()};
    // The box name is matched whatever its case.
    EXPECT_EQ(t.store.damagedCopies("DAMAGED"), expected);
    EXPECT_TRUE(t.store.damagedCopies("other").empty());

    fsys->clearRules();
    // Marks where the opening's calls end, so that the list checked below starts with the removal.
    const std::size_t before = fsys->calls().size();
    t.store.removeDamagedCopies(kBox);
    for (const auto& path : kept) EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(t.store.damagedCopies(kBox).empty());
    // The removals reach the device: the folder is flushed after the last of them.
    const std::vector<std::string> calls(fsys->calls().begin() + static_cast<long>(before),
                                         fsys->calls().end());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "syncdir " + dir.str());
    // The box and the other boxes' copies stay.
    EXPECT_EQ(t.store.box(kBox).length(), 3u);
    EXPECT_TRUE(fs::exists(dir.file("damagedx.box.damaged-20260101T000000")));
    EXPECT_TRUE(fs::exists(dir.file("dam.box.damaged-20260101T000000")));
}

TEST(StoreDamagedTail, CopyThatCannotBeRemovedIsReportedAfterTheOthersAreRemoved) {
    TempDir dir;
    const std::string first = dir.file("b.box.damaged-20260101T000000").string();
    const std::string second = dir.file("b.box.damaged-20260101T000000-1").string();
    writeFile(first, {1});
    writeFile(second, {2});
    auto fsys = std::make_shared<ScriptedFileSystem>();
    // Both names contain T000000, but the rule holds for one call: the first removal fails and the
    // second goes through. Stopping at the first error would leave both files.
    fsys->failOn("remove", "T000000", 1);
    TestStore t(dir.str());
    t.store.setFileSystem(fsys);
    // No box b was opened here, so the copies are found by their file names alone.
    EXPECT_THROW(t.store.removeDamagedCopies("b"), std::system_error);
    // The copy that stayed is still listed, so a later call can try it again.
    EXPECT_EQ(t.store.damagedCopies("b"), std::vector<std::string>{first});
    EXPECT_FALSE(fs::exists(second));
}
