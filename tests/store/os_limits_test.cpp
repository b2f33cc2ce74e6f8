// The operating system says no, for real: a store folder the process may not write to, and a
// file size limit standing in for a full disk. Each case runs in a forked child whose powers
// or limits are cut; the child notes what it saw and the parent checks it and the files.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "child_process.h"
#include "scripted_file_system.h"
#include "store_test_support.h"
#include "support/file_size_limit.h"
#include "support/permissions.h"

using namespace storetest;
using store::Key;
using store::Value;
using testsupport::setFileSizeLimit;

namespace {

using Snapshot = std::map<std::string, std::vector<std::uint8_t>>;

// Every file of the folder by name, with its bytes.
Snapshot snapshot(const TempDir& dir) {
    Snapshot s;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        s[e.path().filename().string()] = readFile(e.path());
    }
    return s;
}

// Notes the error of `f` (or "none") under "error", with "kind" and, for a file error, "errno".
template <class F>
void noteError(Facts& facts, F f) {
    try {
        f();
        facts["kind"] = "none";
    } catch (const std::system_error& e) {
        facts["kind"] = "system_error";
        facts["error"] = e.what();
        facts["errno"] = std::to_string(e.code().value());
    } catch (const store::Error& e) {
        facts["kind"] = "store::Error";
        facts["error"] = e.what();
    }
}

std::vector<std::pair<Key, Value>> records(int count, const std::string& generation) {
    std::vector<std::pair<Key, Value>> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(
            Key::text("student " + std::to_string(i)),
            Value("record " + std::to_string(i) + " of " + generation + std::string(40, '.')));
    }
    return out;
}

}  // namespace

TEST(StoreReadOnlyFolder, OpeningFailsWithTheSystemsReasonAndTouchesNothing) {
    struct Case {
        const char* name;
        bool lockLeftBehind;  // an earlier run left its (writable) lock file
        fs::perms dataPerms;
        bool damagedTail;
        std::string failingFile;  // named in the error
    };
    const std::vector<Case> cases = {
        {"a data file only", false, fs::perms(0644), false, "b.lock"},
        {"lock left behind, data file read-only", true, fs::perms(0444), false, "b.box"},
        {"lock left behind, damaged tail", true, fs::perms(0644), true, "b.box.damaged-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        {
            TestStore t(dir.str());
            t.store.openBox("b").addAll({Value("one"), Value("two")});
        }
        if (c.damagedTail) appendBytes(dir.file("b.box"), {1, 2, 3});
        if (c.lockLeftBehind) writeFile(dir.file("b.lock"), {});
        fs::permissions(dir.file("b.box"), c.dataPerms);
        fs::permissions(dir.path(), fs::perms(0555));
        const Snapshot before = snapshot(dir);

        const ChildReport child = runInChild([&](Facts& facts) {
            // The powers that let root write where file modes forbid it leave this child.
            const testsupport::PermissionsEnforced enforced;
            if (!enforced.effective()) {
                facts["skip"] = "the file-mode overrides could not be dropped";
                return;
            }
            const std::string probe = dir.file("probe").string();
            if (const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644); fd >= 0) {
                ::close(fd);
                ::unlink(probe.c_str());
                facts["skip"] = "the folder stayed writable after the powers were dropped";
                return;
            }
            TestStore t(dir.str());
            noteError(facts, [&] { t.store.openBox("b"); });
            facts["open"] = t.store.isBoxOpen("b") ? "yes" : "no";
        });
        fs::permissions(dir.path(), fs::perms(0755));
        ASSERT_EQ(child.exitStatus, 0);
        Facts f = child.facts;
        EXPECT_EQ(f["uncaught"], "");
        if (!f["skip"].empty()) GTEST_SKIP() << "cannot take write access away: " << f["skip"];

        const std::string path = dir.file(c.failingFile).string();
        if (c.damagedTail) {
            EXPECT_EQ(f["kind"], "store::Error");
            EXPECT_EQ(f["error"].rfind("Cannot open box \"b\": its data file is damaged at byte " +
                                           std::to_string(before.at("b.box").size() - 3) +
                                           " and the 3 bytes from there on could not be kept "
                                           "aside, so nothing was cut (Cannot open " +
                                           path,
                                       0),
                      0u)
                << f["error"];
            EXPECT_TRUE(f["error"].ends_with(": Permission denied).")) << f["error"];
        } else {
            EXPECT_EQ(f["kind"], "system_error");
            EXPECT_EQ(f["error"], "Cannot open " + path + ": Permission denied");
            EXPECT_EQ(f["errno"], std::to_string(EACCES));
        }
        EXPECT_EQ(f["open"], "no");
        EXPECT_EQ(snapshot(dir), before);
    }
}

TEST(StoreDiskFull, BatchThatDoesNotFitIsUndoneAndTheFileStaysAsItWas) {
    TempDir dir;
    std::vector<Value> old;
    for (int i = 0; i < 20; ++i) old.emplace_back("answer " + std::to_string(i));
    {
        TestStore t(dir.str());
        t.store.openBox("b").addAll(old);
    }
    const auto before = readFile(dir.file("b.box"));

    const ChildReport child = runInChild([&](Facts& facts) {
        TestStore t(dir.str());
        auto& box = t.store.openBox("b");
        // Room for 10 more bytes: the batch starts to land, then the system refuses the rest.
        if (!setFileSizeLimit(before.size() + 10))
            throw std::system_error(errno, std::generic_category(), "setrlimit");
        noteError(facts, [&] { box.addAll({Value("new 1"), Value("new 2"), Value("new 3")}); });
        facts["values unchanged"] = box.values() == old ? "yes" : "no";
        facts["write offset"] = std::to_string(box.writeOffset());
        facts["file unchanged"] = readFile(dir.file("b.box")) == before ? "yes" : "no";
        // With room again the box takes the next write where the failed one began.
        if (!setFileSizeLimit(RLIM_INFINITY))
            throw std::system_error(errno, std::generic_category(), "setrlimit");
        box.add(Value("late"));
        facts["late key"] = std::to_string(box.autoKey());
    });
    ASSERT_EQ(child.exitStatus, 0);
    Facts f = child.facts;
    EXPECT_EQ(f["uncaught"], "");
    EXPECT_EQ(f["kind"], "system_error");
    EXPECT_EQ(f["error"], "Cannot write " + dir.file("b.box").string() + ": File too large");
    EXPECT_EQ(f["errno"], std::to_string(EFBIG));
    EXPECT_EQ(f["values unchanged"], "yes");
    EXPECT_EQ(f["write offset"], std::to_string(before.size()));
    EXPECT_EQ(f["file unchanged"], "yes");
    EXPECT_EQ(f["late key"], "23");  // the failed batch kept its three keys

    // The parent finds the old content, then the late value, and no torn frame.
    TestStore t(dir.str());
    auto& box = t.store.openBox("b");
    EXPECT_TRUE(t.log.empty());
    auto expected = old;
    expected.emplace_back("late");
    EXPECT_EQ(box.values(), expected);
    EXPECT_EQ(readFile(dir.file("b.box")).size(), box.writeOffset());
}

TEST(StoreDiskFull, CompactionThatDoesNotFitKeepsTheDataFile) {
    TempDir dir;
    {
        TestStore t(dir.str());
        auto& automatic = t.store.openBox("automatic");
        automatic.putAll(records(100, "first"));
        for (const auto& r : records(60, "second")) automatic.put(r.first, r.second);
        auto& explicitly = t.store.openBox("explicit");
        explicitly.putAll(records(100, "first"));
        explicitly.putAll(records(10, "second"));
    }
    const auto explicitBefore = readFile(dir.file("explicit.box"));
    const auto automaticBefore = readFile(dir.file("automatic.box"));

    const ChildReport child = runInChild([&](Facts& facts) {
        auto fsys = std::make_shared<ScriptedFileSystem>();
        // The disk fills up just as a compaction begins: its file cannot reach 1000 bytes.
        fsys->onCall("open", ".boxc", [] { setFileSizeLimit(1000); });
        TestStore t(dir.str());
        t.store.setFileSystem(fsys);
        auto& automatic = t.store.openBox("automatic");
        auto& explicitly = t.store.openBox("explicit");

        // The 61st replacement starts an automatic compaction.
        noteError(facts,
                  [&] { automatic.put(Key::text("student 60"), Value("record 60 of third")); });
        facts["automatic log"] = t.log.empty() ? "" : t.log.back();
        facts["log lines"] = std::to_string(t.log.size());
        facts["automatic boxc left"] = fs::exists(dir.file("automatic.boxc")) ? "yes" : "no";
        const auto automaticKind = facts["kind"];
        noteError(facts, [&] { explicitly.compact(); });
        facts["automatic kind"] = automaticKind;
        facts["explicit boxc left"] = fs::exists(dir.file("explicit.boxc")) ? "yes" : "no";
        facts["explicit unchanged"] =
            readFile(dir.file("explicit.box")) == explicitBefore ? "yes" : "no";
    });
    ASSERT_EQ(child.exitStatus, 0);
    Facts f = child.facts;
    EXPECT_EQ(f["uncaught"], "");
    EXPECT_EQ(f["automatic kind"], "none");
    EXPECT_EQ(f["log lines"], "1");
    EXPECT_EQ(
        f["automatic log"],
        "Could not compact box \"automatic\"; its data file is kept as it was (Cannot write " +
            dir.file("automatic.boxc").string() + ": File too large).");
    EXPECT_EQ(f["automatic boxc left"], "no");
    EXPECT_EQ(f["kind"], "system_error");
    EXPECT_EQ(f["error"],
              "Cannot write " + dir.file("explicit.boxc").string() + ": File too large");
    EXPECT_EQ(f["errno"], std::to_string(EFBIG));
    EXPECT_EQ(f["explicit boxc left"], "no");
    EXPECT_EQ(f["explicit unchanged"], "yes");

    // Both boxes reopen whole; the write that started the failed compaction is there once.
    EXPECT_EQ(readFile(dir.file("explicit.box")), explicitBefore);
    TestStore t(dir.str());
    auto& automatic = t.store.openBox("automatic");
    auto& explicitly = t.store.openBox("explicit");
    EXPECT_TRUE(t.log.empty());
    EXPECT_EQ(countWholeFrames(dir.file("automatic.box")), 161u);
    EXPECT_EQ(fs::file_size(dir.file("automatic.box")), automatic.writeOffset());
    EXPECT_GT(automatic.writeOffset(), automaticBefore.size());
    EXPECT_EQ(automatic.deletedCount(), 61u);
    EXPECT_EQ(automatic.get(Key::text("student 60")), Value("record 60 of third"));
    EXPECT_EQ(automatic.length(), 100u);
    EXPECT_EQ(explicitly.length(), 100u);
    EXPECT_EQ(explicitly.deletedCount(), 10u);
}

#endif  // _WIN32
