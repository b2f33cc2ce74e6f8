// Windows only: long-path forms, a second process holding a box, and other programs holding
// the store's files open (share modes), with the errors the user sees.
#include <gtest/gtest.h>

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <iostream>

#include "store_test_support.h"

using namespace storetest;
using store::Key;
using store::Value;

namespace {

constexpr const char* kChildDirVariable = "KORVELA_LOCK_TEST_DIR";
constexpr const char* kChildReady = "KORVELA-CHILD-HOLDS-THE-BOX";

std::wstring currentDirectory() {
    std::wstring d(GetCurrentDirectoryW(0, nullptr), L'\0');
    d.resize(GetCurrentDirectoryW(static_cast<DWORD>(d.size()), d.data()));
    return d;
}

// Another program's handle on a file, with that program's share mode.
class ForeignHandle {
public:
    ForeignHandle(const fs::path& p, DWORD shareMode)
        : m_h(CreateFileW(p.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, shareMode, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~ForeignHandle() { release(); }
    bool valid() const { return m_h != INVALID_HANDLE_VALUE; }
    void release() {
        if (valid()) CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};

// This test program again, running only the child's part below; it holds the box "held"
// in `dir` until its standard input closes.
class ChildProcess {
public:
    explicit ChildProcess(const std::string& dir) {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childIn = nullptr, childOut = nullptr;
        if (!CreatePipe(&childIn, &m_toChild, &inherit, 0) ||
            !CreatePipe(&m_fromChild, &childOut, &inherit, 0)) {
            return;
        }
        SetHandleInformation(m_toChild, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_fromChild, HANDLE_FLAG_INHERIT, 0);
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) +
                               L"\" --gtest_filter=StoreWindowsChild.DISABLED_HoldsTheBox"
                               L" --gtest_also_run_disabled_tests";
        SetEnvironmentVariableA(kChildDirVariable, dir.c_str());
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = childIn;
        si.hStdOutput = childOut;
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        m_started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   nullptr, &si, &m_info);
        SetEnvironmentVariableA(kChildDirVariable, nullptr);
        CloseHandle(childIn);
        CloseHandle(childOut);
    }
    ~ChildProcess() {
        if (m_toChild) CloseHandle(m_toChild);
        if (m_started) {
            WaitForSingleObject(m_info.hProcess, INFINITE);
            CloseHandle(m_info.hProcess);
            CloseHandle(m_info.hThread);
        }
        if (m_fromChild) CloseHandle(m_fromChild);
    }
    bool started() const { return m_started; }

    // Reads the child's output until it says it holds the box; false when it ended first.
    bool waitUntilHolding() {
        std::string seen;
        char buffer[256];
        DWORD n = 0;
        while (seen.find(kChildReady) == std::string::npos) {
            if (!ReadFile(m_fromChild, buffer, sizeof buffer, &n, nullptr) || n == 0) return false;
            seen.append(buffer, n);
        }
        return true;
    }
    // Tells the child to close the box and end; returns its exit code.
    DWORD finish() {
        CloseHandle(m_toChild);
        m_toChild = nullptr;
        // Drain its output so that it never blocks on a full pipe.
        char buffer[256];
        DWORD n = 0;
        while (ReadFile(m_fromChild, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        }
        WaitForSingleObject(m_info.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

private:
    HANDLE m_toChild = nullptr;
    HANDLE m_fromChild = nullptr;
    PROCESS_INFORMATION m_info{};
    bool m_started = false;
};

}  // namespace

TEST(StoreWindows, PathsTakeTheFormWithoutALengthLimit) {
    const std::wstring here = currentDirectory();
    struct Case {
        std::string given;
        std::wstring expected;
    };
    const Case cases[] = {
        {"C:\\Users\\Zo\xC3\xAB\\Documents\\a.box",
         L"\\\\?\\C:\\Users\\Zo\u00EB\\Documents\\a.box"},
        {"C:/Users/x/../y/./a.box", L"\\\\?\\C:\\Users\\y\\a.box"},
        {"\\\\server\\share\\korvela\\a.box", L"\\\\?\\UNC\\server\\share\\korvela\\a.box"},
        {"\\\\?\\C:\\already\\a.box", L"\\\\?\\C:\\already\\a.box"},
        {"a.box", L"\\\\?\\" + here + (here.ends_with(L'\\') ? L"" : L"\\") + L"a.box"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store::windowsPath(c.given), c.expected) << c.given;
    }
}

// A user folder with letters outside the ANSI code page ("Zoë", "ë"): the store finds,
// locks, compacts and flushes its files there, and a box written there reads back.
TEST(StoreWindows, AStoreInAFolderWithNonAsciiLettersWorksThroughAndAfterACompaction) {
    TempDir dir;
    const fs::path folder = dir.path() / u8"Zo\u00EB \u00EB \u0141\u00F3d\u017A";
    fs::create_directories(folder);
    const std::u8string u = folder.u8string();
    const std::string home(u.begin(), u.end());
    {
        TestStore t(home);
        store::Box& box = t.store.openBox("surveyresponses");
        for (int i = 0; i < 3; ++i) box.add(Value("row " + std::to_string(i)));
        box.compact();
        box.add(Value("after the compaction"));
        EXPECT_TRUE(fs::exists(folder / "surveyresponses.lock"));
        store::nativeFileSystem()->syncDirectory(home);
    }
    EXPECT_TRUE(fs::exists(folder / "surveyresponses.box"));
    TestStore again(home);
    EXPECT_EQ(again.store.openBox("surveyresponses").values(),
              (std::vector<Value>{Value("row 0"), Value("row 1"), Value("row 2"),
                                  Value("after the compaction")}));
    // Flushing a folder that is not there is quietly nothing, as on POSIX.
    store::nativeFileSystem()->syncDirectory(home + "\\missing");
}

TEST(StoreWindowsChild, DISABLED_HoldsTheBox) {
    const char* dir = std::getenv(kChildDirVariable);
    ASSERT_NE(dir, nullptr);
    store::Store s;
    s.setHomeDirectory(dir);
    s.openBox("held").add(Value("from the other process"));
    std::cout << kChildReady << std::endl;
    // Holds the box until the parent closes our input.
    char c;
    DWORD n = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n > 0) {
    }
}

TEST(StoreWindows, SecondProcessIsRefusedWhileTheFirstHoldsTheBoxAndSucceedsAfterItCloses) {
    TempDir dir;
    ChildProcess child(dir.str());
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.waitUntilHolding());

    // As if the holder were in the middle of a compaction: the refused opener must not touch it.
    writeFile(dir.file("held.boxc"), {1, 2, 3});
    TestStore t(dir.str());
    try {
        t.store.openBox("held");
        ADD_FAILURE() << "opened a box that another process holds";
    } catch (const std::system_error& e) {
        std::cout << "The user sees: " << e.what() << std::endl;
        EXPECT_TRUE(std::string(e.what()).starts_with("Cannot lock " +
                                                      dir.file("held.lock").string() + ": "))
            << e.what();
        EXPECT_EQ(e.code().value(), ERROR_LOCK_VIOLATION);
        EXPECT_EQ(e.code(), std::errc::device_or_resource_busy);
    }
    EXPECT_FALSE(t.store.isBoxOpen("held"));
    EXPECT_EQ(readFile(dir.file("held.boxc")), (std::vector<std::uint8_t>{1, 2, 3}));

    EXPECT_EQ(child.finish(), 0u);
    EXPECT_FALSE(fs::exists(dir.file("held.lock")));
    EXPECT_EQ(t.store.openBox("held").values(),
              std::vector<Value>{Value("from the other process")});
}

TEST(StoreWindows, DataFileHeldByAnotherProgramWithoutSharingFailsTheOpeningWithWindowsOwnWords) {
    TempDir dir;
    {
        TestStore t(dir.str());
        t.store.openBox("surveyresponses").add(Value("kept"));
    }
    const auto before = readFile(dir.file("surveyresponses.box"));
    ForeignHandle other(dir.file("surveyresponses.box"), 0);
    ASSERT_TRUE(other.valid());
    {
        TestStore t(dir.str());
        try {
            t.store.openBox("surveyresponses");
            ADD_FAILURE() << "opened a data file that another program holds without sharing";
        } catch (const std::system_error& e) {
            std::cout << "The user sees: " << e.what() << std::endl;
            const std::string prefix =
                "Cannot open " + dir.file("surveyresponses.box").string() + ": ";
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with(prefix)) << what;
            EXPECT_EQ(e.code().value(), ERROR_SHARING_VIOLATION);
            EXPECT_EQ(e.code(), std::errc::device_or_resource_busy);
            // Windows' own sentence, not a number or the C library's "Unknown error".
            EXPECT_EQ(what.find("error"), std::string::npos) << what;
            EXPECT_GT(what.size(), prefix.size() + 10) << what;
        }
        EXPECT_FALSE(t.store.isBoxOpen("surveyresponses"));
        EXPECT_FALSE(fs::exists(dir.file("surveyresponses.lock")));
    }
    other.release();
    EXPECT_EQ(readFile(dir.file("surveyresponses.box")), before);
    TestStore t(dir.str());
    EXPECT_EQ(t.store.openBox("surveyresponses").values(), std::vector<Value>{Value("kept")});
}

TEST(StoreWindows, DataFileHeldByAProgramThatDoesNotShareDeletionKeepsItUncompacted) {
    TempDir dir;
    auto fill = [](store::Box& box, int from, int to) {
        for (int i = from; i < to; ++i) box.put(Key::text("k" + std::to_string(i % 10)), Value(i));
    };
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("ring");
        fill(box, 0, 10);
    }
    // A backup or search program that reads and writes along but keeps the file from being
    // replaced.
    ForeignHandle other(dir.file("ring.box"), FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(other.valid());
    {
        TestStore t(dir.str());
        auto& box = t.store.openBox("ring");
        fill(box, 10, 80);  // past the compaction's threshold
        ASSERT_FALSE(t.log.empty());
        std::cout << "The log says: " << t.log.back() << std::endl;
        EXPECT_TRUE(t.log.back().starts_with(
            "Could not compact box \"ring\"; its data file is kept as it was (Cannot rename " +
            dir.file("ring.boxc").string() + ": "))
            << t.log.back();
        EXPECT_FALSE(fs::exists(dir.file("ring.boxc")));
        EXPECT_EQ(box.get(Key::text("k9")), Value(79));
    }
    other.release();
    TestStore t(dir.str());
    auto& box = t.store.openBox("ring");
    EXPECT_EQ(box.length(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(box.get(Key::text("k" + std::to_string(i))), Value(70 + i));
    const auto before = box.writeOffset();
    box.compact();
    EXPECT_LT(box.writeOffset(), before);
    EXPECT_EQ(fs::file_size(dir.file("ring.box")), box.writeOffset());
    EXPECT_EQ(box.get(Key::text("k9")), Value(79));
}

#endif  // _WIN32
