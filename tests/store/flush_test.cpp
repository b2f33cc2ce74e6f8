// Flushing a box: after flush() every change of the data file and of its directory entry has
// been followed by a flush to the device, so a power cut loses nothing written before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "scripted_file_system.h"
#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

// Whether every write or truncation of `path` in `calls` is followed by a flush of it: then
// a cut after the last call loses nothing.
bool everyChangeFlushed(const std::vector<std::string>& calls, const std::string& path) {
    bool pending = false;
    for (const std::string& c : calls) {
        if (c == "write " + path || c == "truncate " + path) pending = true;
        if (c == "sync " + path) pending = false;
    }
    return !pending;
}

bool hasCall(const std::vector<std::string>& calls, const std::string& call, std::size_t from = 0) {
    return std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call) !=
           calls.end();
}

}  // namespace

TEST(StoreFlush, EveryKindOfChangeIsOnTheDeviceAfterFlush) {
    const std::vector<std::pair<const char*, std::function<void(store::Box&)>>> cases = {
        {"add", [](store::Box& b) { b.add(Value("n")); }},
        {"addAll",
         [](store::Box& b) {
             b.addAll({Value("x"), Value("y")});
         }},
        {"put", [](store::Box& b) { b.put(Key::text("k"), Value(1)); }},
        {"putAll",
         [](store::Box& b) {
             b.putAll({{Key::text("k"), Value(2)}});
         }},
        {"remove", [](store::Box& b) { b.remove(Key::integer(0)); }},
        {"removeAll",
         [](store::Box& b) {
             b.removeAll({Key::integer(0), Key::integer(1)});
         }},
        {"clear", [](store::Box& b) { b.clear(); }},
        {"replacing enough to compact",
         [](store::Box& b) {
             for (int i = 0; i < 80; ++i) b.put(Key::integer(1), Value(i));
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        {
            TestStore t(dir.str());
            t.store.openBox("b").addAll({Value("a"), Value("b")});
        }
        auto fsys = std::make_shared<ScriptedFileSystem>();
        TestStore t(dir.str());
        t.store.setFileSystem(fsys);
        store::Box& box = t.store.openBox("b");
        box.flush();
        const std::string data = dir.file("b.box").string();
        const std::size_t before = fsys->calls().size();
        change(box);
        EXPECT_FALSE(everyChangeFlushed(fsys->calls(), data));
        box.flush();
        EXPECT_TRUE(everyChangeFlushed(fsys->calls(), data));
        EXPECT_TRUE(hasCall(fsys->calls(), "sync " + data, before));
    }
}

TEST(StoreFlush, DirectoryIsFlushedOnceAfterTheDataFileIsCreated) {
    TempDir dir;
    auto fsys = std::make_shared<ScriptedFileSystem>();
    TestStore t(dir.str());
    t.store.setFileSystem(fsys);
    store::Box& box = t.store.openBox("fresh");
    box.add(Value("a"));
    box.flush();
    const std::string data = dir.file("fresh.box").string();
    const std::string syncDir = "syncdir " + dir.str();
    const auto& calls = fsys->calls();
    // The data file's bytes, then its directory entry.
    const auto sync = std::find(calls.begin(), calls.end(), "sync " + data);
    ASSERT_NE(sync, calls.end());
    EXPECT_NE(std::find(sync, calls.end(), syncDir), calls.end());

    // Nothing new: nothing to flush. A write: the file again, its name is known already.
    const std::size_t afterFirst = calls.size();
    box.flush();
    EXPECT_EQ(calls.size(), afterFirst);
    box.add(Value("b"));
    box.flush();
    EXPECT_TRUE(hasCall(calls, "sync " + data, afterFirst));
    EXPECT_FALSE(hasCall(calls, syncDir, afterFirst));
}

// The compaction file goes to the device before it is renamed over the data file, and the
// rename with the directory: a flush after it has nothing left to do.
TEST(StoreFlush, ACompactedFileIsOnTheDeviceBeforeAndAfterItsRename) {
    TempDir dir;
    auto fsys = std::make_shared<ScriptedFileSystem>();
    TestStore t(dir.str());
    t.store.setFileSystem(fsys);
    store::Box& box = t.store.openBox("b");
    box.addAll({Value("a"), Value("b"), Value("c")});
    box.remove(Key::integer(1));
    box.compact();
    const std::string compacted = dir.file("b.boxc").string();
    const auto& calls = fsys->calls();
    const auto sync = std::find(calls.begin(), calls.end(), "sync " + compacted);
    const auto rename = std::find(calls.begin(), calls.end(), "rename " + compacted);
    ASSERT_NE(sync, calls.end());
    ASSERT_NE(rename, calls.end());
    EXPECT_LT(sync, rename);
    EXPECT_NE(std::find(rename, calls.end(), "syncdir " + dir.str()), calls.end());
    const std::size_t afterCompaction = calls.size();
    box.flush();
    EXPECT_EQ(calls.size(), afterCompaction);
    // A write after it is the data file's to flush again.
    box.add(Value("d"));
    box.flush();
    EXPECT_TRUE(hasCall(calls, "sync " + dir.file("b.box").string(), afterCompaction));
}

TEST(StoreFlush, FailedFlushIsReportedAndTriedAgainByTheNext) {
    TempDir dir;
    auto fsys = std::make_shared<ScriptedFileSystem>();
    TestStore t(dir.str());
    t.store.setFileSystem(fsys);
    store::Box& box = t.store.openBox("b");
    box.add(Value("a"));
    fsys->failOn("sync", "b.box", 1);
    EXPECT_THROW(box.flush(), std::system_error);
    const std::size_t afterFailure = fsys->calls().size();
    box.flush();
    EXPECT_TRUE(hasCall(fsys->calls(), "sync " + dir.file("b.box").string(), afterFailure));
    EXPECT_TRUE(hasCall(fsys->calls(), "syncdir " + dir.str(), afterFailure));
}

TEST(StoreFlush, ClosedBoxRefusesToFlush) {
    TempDir dir;
    TestStore t(dir.str());
    store::Box& box = t.store.openBox("b");
    box.close();
    try {
        box.flush();
        ADD_FAILURE() << "flushed";
    } catch (const store::Error& e) {
        EXPECT_STREQ(e.what(), "Box has already been closed.");
    }
}
