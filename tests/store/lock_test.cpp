// The lock file: one holder at a time, also when the file is deleted or created anew between
// an opener's opening it and locking it (a holder closing, another opener starting).
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "store_test_support.h"

using namespace storetest;
using store::Value;

namespace {

// The platform's files, with something done by others right after a lock file is opened:
// the moment between an opener's opening the lock file and its locking it.
class LockRaceFileSystem final : public store::FileSystem {
public:
    std::function<void()> afterLockFileOpened;

    std::unique_ptr<store::File> open(const std::string& path, store::OpenMode mode) override {
        auto f = m_native->open(path, mode);
        if (path.ends_with(".lock") && afterLockFileOpened)
            std::exchange(afterLockFileOpened, {})();
        return f;
    }
    bool exists(const std::string& p) override { return m_native->exists(p); }
    void remove(const std::string& p) override { m_native->remove(p); }
    void rename(const std::string& a, const std::string& b) override { m_native->rename(a, b); }
    void createDirectories(const std::string& p) override { m_native->createDirectories(p); }
    void syncDirectory(const std::string& p) override { m_native->syncDirectory(p); }
    std::vector<std::string> list(const std::string& d) override { return m_native->list(d); }

private:
    std::shared_ptr<store::FileSystem> m_native = store::nativeFileSystem();
};

#ifdef _WIN32
constexpr std::errc kLockHeld = std::errc::device_or_resource_busy;  // ERROR_LOCK_VIOLATION
#else
constexpr std::errc kLockHeld = std::errc::resource_unavailable_try_again;  // EWOULDBLOCK
#endif

bool opens(store::Store& s, const std::string& name) {
    try {
        s.openBox(name);
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

TEST(StoreLock, SecondOpenerIsRefusedWhileTheFirstHoldsTheBoxAndSucceedsAfterItCloses) {
    TempDir dir;
    TestStore first(dir.str());
    first.store.openBox("held").add(Value("from the first"));

    TestStore second(dir.str());
    try {
        second.store.openBox("held");
        ADD_FAILURE() << "a second opener got the box";
    } catch (const std::system_error& e) {
        EXPECT_TRUE(
            std::string(e.what()).starts_with("Cannot lock " + dir.file("held.lock").string()))
            << e.what();
        EXPECT_EQ(e.code(), kLockHeld) << e.code().message();
    }
    EXPECT_FALSE(second.store.isBoxOpen("held"));

    first.store.openBox("held").close();
    EXPECT_FALSE(fs::exists(dir.file("held.lock")));
    EXPECT_EQ(second.store.openBox("held").values(), std::vector<Value>{Value("from the first")});
}

TEST(StoreLock, LockFileReplacedBeforeItIsLockedLeavesOneHolder) {
    struct Case {
        const char* what;
        bool anotherOpenerFollows;  // creates the lock file anew and locks it
    };
    for (const Case c : {Case{"the holder closed: its lock file is gone", false},
                         Case{"the holder closed and another opener took the box", true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto race = std::make_shared<LockRaceFileSystem>();
        TestStore opener(dir.str());
        opener.store.setFileSystem(race);
        std::optional<TestStore> other;
        bool otherHolds = false;
        race->afterLockFileOpened = [&] {
            // A holder that closes deletes the lock file it holds, then lets go of it.
            TestStore holder(dir.str());
            holder.store.openBox("shared").add(Value("from the holder"));
            holder.store.closeAll();
            if (c.anotherOpenerFollows) {
                other.emplace(dir.str());
                // Where deleting waits for the last handle (the opener's), this is refused.
                otherHolds = opens(other->store, "shared");
            }
        };
        const bool openerHolds = opens(opener.store, "shared");
        EXPECT_FALSE(race->afterLockFileOpened);  // the race took place

        EXPECT_NE(openerHolds, otherHolds) << "opener " << openerHolds << ", other " << otherHolds;
        // Whoever holds the box holds the file its lock file's name leads to.
        TestStore late(dir.str());
        EXPECT_FALSE(opens(late.store, "shared"));
        store::Store& holderStore = openerHolds ? opener.store : other->store;
        EXPECT_EQ(holderStore.box("shared").values(), std::vector<Value>{Value("from the holder")});
    }
}

// lockBox takes only the lock: another opener is refused at once, the data file is not read
// until openBox, and the lock is given back by closing, by a failed load, or by moving to
// another folder.
TEST(StoreLock, ALockTakenAheadHoldsTheBoxUntilItIsOpenedOrGivenBack) {
    struct Case {
        const char* what;
        std::function<void(store::Store& s, const TempDir& other)> letGo;
    };
    const std::vector<Case> cases = {
        {"closeAll", [](store::Store& s, const TempDir&) { s.closeAll(); }},
        {"another home folder",
         [](store::Store& s, const TempDir& other) { s.setHomeDirectory(other.str()); }},
        {"a failed load",
         [](store::Store& s, const TempDir&) {
             // A record type nobody registered: the frame is whole but cannot be decoded.
             EXPECT_THROW(s.openBox("held"), store::Error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir elsewhere;
        {
            TestStore writer(dir.str());  // knows the Point records
            auto p = std::make_shared<Point>();
            p->label = "kept";
            writer.store.openBox("held").add(Value(store::RecordPtr(p)));
        }
        const auto bytes = readFile(dir.file("held.box"));

        // Without the records' adapter: a load would fail.
        store::Store first;
        first.setLogSink([](std::string_view) {});
        first.setHomeDirectory(dir.str());
        first.lockBox("HELD");
        first.lockBox("held");  // a second call changes nothing
        EXPECT_FALSE(first.isBoxOpen("held"));
        EXPECT_TRUE(fs::exists(dir.file("held.lock")));
        TestStore second(dir.str());
        EXPECT_FALSE(opens(second.store, "held"));
        EXPECT_EQ(readFile(dir.file("held.box")), bytes);

        c.letGo(first, elsewhere);
        EXPECT_FALSE(first.isBoxOpen("held"));
        EXPECT_FALSE(fs::exists(dir.file("held.lock")));
        ASSERT_TRUE(opens(second.store, "held"));
        EXPECT_EQ(second.store.box("held").length(), 1u);
        EXPECT_EQ(readFile(dir.file("held.box")), bytes);
    }
}

TEST(StoreLock, ABoxLockedAheadOpensWithItsDataUnderThatLock) {
    TempDir dir;
    {
        TestStore writer(dir.str());
        writer.store.openBox("held").add(Value("stored before"));
    }
    TestStore s(dir.str());
    s.store.lockBox("held");
    store::Box& box = s.store.openBox("Held");
    EXPECT_EQ(box.values(), std::vector<Value>{Value("stored before")});
    box.add(Value("added after"));
    TestStore second(dir.str());
    EXPECT_FALSE(opens(second.store, "held"));  // still held, now by the open box
    s.store.closeAll();
    ASSERT_TRUE(opens(second.store, "held"));
    EXPECT_EQ(second.store.box("held").values(),
              (std::vector<Value>{Value("stored before"), Value("added after")}));
}
