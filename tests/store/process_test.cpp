// Other processes: the lock keeps a second process out at once, a stale lock file does not,
// and a writer killed at any point of a write or a compaction leaves a prefix of what it
// wrote.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string_view>

#include "child_process.h"
#include "scripted_file_system.h"
#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

void killAndReap(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

Value logRecord(std::uint32_t key) {
    store::Map m;
    m.emplace_back(Value("key"), Value(static_cast<std::int64_t>(key)));
    m.emplace_back(Value("text"),
                   Value("record " + std::to_string(key) + std::string(key % 37, '.')));
    return Value(std::move(m));
}

}  // namespace

TEST(StoreLock, SecondProcessHoldingTheLockMakesOpeningFailAtOnce) {
    TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = spawn([&] {
        close(ready[0]);
        store::Store s;
        s.setHomeDirectory(dir.str());
        s.openBox("held").add(Value("from the holder"));
        const char c = 'r';
        if (write(ready[1], &c, 1) != 1) _exit(4);
        for (;;) pause();
    });
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);

    // As if the holder were in the middle of a compaction: the failed opener must not touch it.
    writeFile(dir.file("held.boxc"), {1, 2, 3});
    TestStore t(dir.str());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(t.store.openBox("held"), std::system_error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));  // no waiting
    EXPECT_FALSE(t.store.isBoxOpen("held"));
    EXPECT_TRUE(fs::exists(dir.file("held.lock")));  // the holder's lock file is left alone
    EXPECT_TRUE(fs::exists(dir.file("held.boxc")));

    // The holder ends without closing: its lock file stays but hinders nobody.
    killAndReap(holder);
    EXPECT_TRUE(fs::exists(dir.file("held.lock")));
    auto& box = t.store.openBox("held");
    EXPECT_EQ(box.values(), std::vector<Value>{Value("from the holder")});
}

// Where a writer is killed: the k-th matching file call (counted from when its boxes are
// open), before it runs or, for a torn write, with half of its bytes on disk.
struct KillPoint {
    const char* name;
    const char* op;
    const char* pathPart;
    int skip;
    bool torn;
};

TEST(StoreCrash, WriterKilledAtChosenPointsLeavesAPrefix) {
    // The rounds run in order on one store, each going on from what the last one left.
    const KillPoint points[] = {
        {"before a log batch", "write", "log.box", 3, false},
        {"in the middle of a log batch", "write", "log.box", 5, true},
        {"in the middle of a ring write", "write", "ring.box", 7, true},
        {"as the compaction file is created", "open", "ring.boxc", 0, false},
        {"in the middle of the compaction file", "write", "ring.boxc", 0, true},
        {"before the compaction file is flushed", "sync", "ring.boxc", 0, false},
        {"before the rename over the data file", "rename", "ring.boxc", 0, false},
        {"after the rename, before the folder is flushed", "syncdir", "", 0, false},
        {"in the middle of a log batch after a compaction", "write", "log.box", 40, true},
        {"before a ring write", "write", "ring.box", 0, false},
    };
    TempDir dir;
    std::size_t previousLength = 0;
    std::int64_t previousRingMax = -1;
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        int there[2];
        ASSERT_EQ(pipe(there), 0);
        const pid_t writer = spawn([&] {
            close(there[0]);
            auto files = std::make_shared<ScriptedFileSystem>();
            store::Store s;
            s.setHomeDirectory(dir.str());
            s.setFileSystem(files);
            s.setLogSink([](std::string_view) {});
            auto& log = s.openBox("log");
            auto& ring = s.openBox("ring");
            files->onNthCall(point.op, point.pathPart, point.skip, point.torn, [&] {
                const char c = 'k';
                if (write(there[1], &c, 1) != 1) _exit(4);
                for (;;) pause();
            });
            std::int64_t next = 0;
            for (const auto& v : ring.values()) next = std::max(next, v.asInteger() + 1);
            for (std::uint32_t i = 0; i < 100000; ++i) {
                std::vector<Value> batch;
                const auto first = static_cast<std::uint32_t>(log.autoKey() + 1);
                for (std::uint32_t k = 0; k < 1 + i % 40; ++k)
                    batch.push_back(logRecord(first + k));
                log.addAll(std::move(batch));
                // 100 keys replaced in turn: a compaction every 61 writes.
                ring.put(Key::text("k" + std::to_string(next % 100)), Value(next));
                ++next;
            }
            _exit(5);  // never reached the point
        });
        close(there[1]);
        char c = 0;
        const ssize_t got = read(there[0], &c, 1);
        close(there[0]);
        killAndReap(writer);
        ASSERT_EQ(got, 1) << "the writer never reached the point";

        TestStore t(dir.str());
        auto& log = t.store.openBox("log");
        auto& ring = t.store.openBox("ring");
        // Cut back to the last whole frame, and nothing left over from a compaction.
        EXPECT_EQ(fs::file_size(dir.file("log.box")), log.writeOffset());
        EXPECT_EQ(fs::file_size(dir.file("ring.box")), ring.writeOffset());
        EXPECT_FALSE(fs::exists(dir.file("ring.boxc")));

        // The log is exactly the records 0..n-1, each intact, and never shrinks.
        const auto entries = log.entries();
        EXPECT_GE(entries.size(), previousLength);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ASSERT_EQ(entries[i].first, Key::integer(static_cast<std::int64_t>(i)));
            ASSERT_EQ(entries[i].second, logRecord(static_cast<std::uint32_t>(i)));
        }
        previousLength = entries.size();

        // The ring holds, for every key, the last value written up to the latest one seen.
        std::int64_t ringMax = -1;
        for (const auto& v : ring.values()) ringMax = std::max(ringMax, v.asInteger());
        EXPECT_GE(ringMax, previousRingMax);
        EXPECT_EQ(ring.length(),
                  static_cast<std::size_t>(std::min<std::int64_t>(100, ringMax + 1)));
        for (std::int64_t j = 0; j < std::min<std::int64_t>(100, ringMax + 1); ++j) {
            const std::int64_t expected = ringMax - ((ringMax - j) % 100 + 100) % 100;
            ASSERT_EQ(ring.get(Key::text("k" + std::to_string(j))), Value(expected)) << j;
        }
        // Killed after the rename: the compacted file is the data file, live frames only.
        if (std::string_view(point.op) == "syncdir") {
            EXPECT_EQ(ring.deletedCount(), 0u);
        }
        previousRingMax = ringMax;
    }
    EXPECT_GT(previousLength, 0u);
    EXPECT_GT(previousRingMax, 161);  // compactions took place
}

#endif  // _WIN32
