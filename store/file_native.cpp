// The platform's file access, chosen at compile time.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "store/file.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace store {

namespace {

#ifndef _WIN32
// The char8_t string tells std::filesystem that the bytes are UTF-8. The POSIX calls further down
// take the path's bytes as they are and need no such step.
std::filesystem::path toPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
#endif

#ifdef _WIN32

// Converts in two passes: the first call only measures, the second fills a string of exactly that
// size. The length is passed in, so no terminator is counted. An empty string is answered up front
// because the system call refuses a length of 0.
std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// The length -1 means "up to the terminator", so the measured size includes it: "a.box" gives n =
// 6 and a string of 5. An n of 0 is a failure and 1 an empty name; both come back as an empty
// string.
std::string narrow(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string s(static_cast<std::size_t>(n - 1), '\0');
    // Writes all n bytes; the last is a zero that lands on the string's own terminator, where only
    // a zero may be stored.
    WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
    return s;
}

// The system category gives Windows' own texts and the portable conditions
// (std::errc::file_exists, ...) for Win32 error codes.
[[noreturn]] void fail(const std::string& what, const std::string& path,
                       DWORD err = GetLastError()) {
    // The default error code is read in the caller, at the moment of the call. A caller that has
    // to clean up first must save the code before that and pass it in, as list() does.
    throw std::system_error(static_cast<int>(err), std::system_category(), what + " " + path);
}

// Where the path's root ends in its \\?\ form: "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t rootLength(const std::wstring& p) {
    // The prefix is 8 characters long, so the server name starts at index 8. For
    // \\?\UNC\srv\data\x the backslashes are found at 11 and 16, and the root is 17 characters
    // long. A path that ends within the server or share name is all root.
    if (p.starts_with(L"\\\\?\\UNC\\")) {
        const std::size_t server = p.find(L'\\', 8);
        if (server == std::wstring::npos) return p.size();
        const std::size_t share = p.find(L'\\', server + 1);
        return share == std::wstring::npos ? p.size() : share + 1;
    }
    return std::min<std::size_t>(p.size(), 7);
}

// Others may read, write, rename and delete a file while we have it open. This is also why a lock
// file can vanish under its holder, which lockExclusive() checks for.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Another process can delete and re-create a lock file between our opening and our
// locking it; then we would hold a lock that no later opener sees. Retrying that often
// means something keeps replacing the file.
constexpr int kLockAttempts = 100;

// Owns its handle. Writes go to the handle's file pointer, while reads name their own offset.
// ReadFile moves the file pointer even then, so a write() that follows a readAt() needs a seek()
// before it.
class NativeFile final : public File {
public:
    NativeFile(HANDLE h, std::string path, DWORD access)
        : m_h(h), m_path(std::move(path)), m_access(access) {}
    ~NativeFile() override {
        // The handle is invalid here when reopen() closed the old one and could not open the path
        // again.
        if (m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }

    std::uint64_t size() override {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(m_h, &s)) fail("Cannot get the size of", m_path);
        return static_cast<std::uint64_t>(s.QuadPart);
    }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        std::size_t done = 0;
        // ReadFile counts in 32 bits, so a long read goes in pieces of at most 1 GiB: 3 GiB take
        // at least three calls. A result smaller than n means that the file ended, not that
        // something failed.
        while (done < n) {
            OVERLAPPED ov{};
            const std::uint64_t at = offset + done;
            ov.Offset = static_cast<DWORD>(at);
            // The offset travels in two 32-bit halves: 5 GiB is 0x140000000, so the low half is
            // 0x40000000 and the high half 1.
            ov.OffsetHigh = static_cast<DWORD>(at >> 32);
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(m_h, static_cast<char*>(buffer) + done, chunk, &got, &ov)) {
                // With an explicit offset, a read that starts at or behind the end can fail with
                // this code instead of succeeding with 0 bytes. Both count as the end of the file.
                if (GetLastError() == ERROR_HANDLE_EOF) break;
                fail("Cannot read", m_path);
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }
    void write(const void* data, std::size_t n) override {
        std::size_t done = 0;
        // Goes on until everything is written. When a later piece fails, the earlier ones are
        // already in the file, and the caller has to deal with the partial write.
        while (done < n) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            DWORD put = 0;
            if (!WriteFile(m_h, static_cast<const char*>(data) + done, chunk, &put, nullptr)) {
                fail("Cannot write", m_path);
            }
            done += put;
        }
    }
    void seek(std::uint64_t position) override {
        LARGE_INTEGER p;
        p.QuadPart = static_cast<LONGLONG>(position);
        if (!SetFilePointerEx(m_h, p, nullptr, FILE_BEGIN)) fail("Cannot seek in", m_path);
    }
    void truncate(std::uint64_t size) override {
        // SetEndOfFile cuts or extends at the file pointer, so the pointer must be moved first. It
        // stays at the new end afterwards.
        seek(size);
        if (!SetEndOfFile(m_h)) fail("Cannot truncate", m_path);
    }
    void sync() override {
        if (!FlushFileBuffers(m_h)) fail("Cannot flush", m_path);
    }
    void lockExclusive() override {
        // Locks first and checks the path afterwards. The other order would leave a gap in which
        // the file could be replaced between check and lock. A lock held elsewhere is not waited
        // for: the call fails at once.
        for (int attempt = 1;; ++attempt) {
            // The zeroed offset and the two MAXDWORD halves of the length make the lock cover the
            // file from byte 0 on, whatever its size.
            OVERLAPPED ov{};
            if (!LockFileEx(m_h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                            MAXDWORD, &ov)) {
                fail("Cannot lock", m_path);
            }
            if (isTheFileAtPath()) return;
            // The last attempt gives up before reopening, so there are at most 100 locks and 99
            // reopenings. No system call has failed at this point, so the error code is passed
            // explicitly.
            if (attempt == kLockAttempts) fail("Cannot lock", m_path, ERROR_LOCK_VIOLATION);
            reopen();
        }
    }

private:
    // Whether the path still names this file (volume and file index): it may have been
    // deleted, or deleted and created anew, since we opened it.
    bool isTheFileAtPath() {
        BY_HANDLE_FILE_INFORMATION mine{};
        if (!GetFileInformationByHandle(m_h, &mine)) fail("Cannot inspect", m_path);
        // No access asked for: nobody's share mode can refuse this opening.
        HANDLE named = CreateFileW(windowsPath(m_path).c_str(), 0, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (named == INVALID_HANDLE_VALUE) return false;  // gone, or waiting to be deleted
        BY_HANDLE_FILE_INFORMATION theirs{};
        const bool known = GetFileInformationByHandle(named, &theirs);
        CloseHandle(named);
        // A file whose identity cannot be read counts as a different one, which leads to another
        // attempt rather than to trust in a doubtful lock.
        return known && mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
               mine.nFileIndexHigh == theirs.nFileIndexHigh &&
               mine.nFileIndexLow == theirs.nFileIndexLow;
    }
    // Closed first: a file waiting to be deleted keeps its name until its last handle closes.
    void reopen() {
        CloseHandle(m_h);
        // The original disposition is not repeated: CREATE_NEW would refuse the file that another
        // process has just created, and CREATE_ALWAYS would empty it. A file opened for reading is
        // never created here, so a missing one is an error.
        m_h = CreateFileW(windowsPath(m_path).c_str(), m_access, kShareAll, nullptr,
                          m_access == GENERIC_READ ? OPEN_EXISTING : OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_h == INVALID_HANDLE_VALUE) fail("Cannot open", m_path);
    }

    HANDLE m_h;
    // Not just for messages: isTheFileAtPath() and reopen() look the file up under this path
    // again.
    std::string m_path;
    DWORD m_access;
};

// Holds no state. Paths arrive in UTF-8 and pass through windowsPath() before each system call,
// while error messages keep the caller's spelling.
class NativeFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        const DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        // Only Read insists on an existing file, and only CreateNew refuses one. ReadWrite keeps
        // the contents it finds; the remaining mode empties them.
        const DWORD disposition = mode == OpenMode::Read        ? OPEN_EXISTING
                                  : mode == OpenMode::ReadWrite ? OPEN_ALWAYS
                                  : mode == OpenMode::CreateNew ? CREATE_NEW
                                                                : CREATE_ALWAYS;
        HANDLE h = CreateFileW(windowsPath(path).c_str(), access, kShareAll, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) fail("Cannot open", path);
        return std::make_unique<NativeFile>(h, path, access);
    }
    bool exists(const std::string& path) override {
        // True for a folder as well. Any failure to read the attributes, not only a missing file,
        // gives false.
        return GetFileAttributesW(windowsPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    void remove(const std::string& path) override {
        if (!DeleteFileW(windowsPath(path).c_str())) fail("Cannot delete", path);
    }
    void rename(const std::string& from, const std::string& to) override {
        // An existing target is replaced. With the write-through flag the call returns only after
        // the move has been flushed to disk.
        if (!MoveFileExW(windowsPath(from).c_str(), windowsPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            fail("Cannot rename", from);
        }
    }
    // By hand rather than with std::filesystem, whose calls stop at 260 characters.
    void createDirectories(const std::string& path) override {
        // The converted path is for the system calls, the original one for the error messages.
        makeDirectories(windowsPath(path), path);
    }
    // The store's own renames are written through (MOVEFILE_WRITE_THROUGH), but a file that
    // another writer renamed into the folder (QSaveFile's exports) may not be: flushing a
    // handle of the folder commits its entries. Best effort, as on POSIX: some file systems
    // and network shares refuse it.
    void syncDirectory(const std::string& path) override {
        // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, and FlushFileBuffers needs
        // a handle with write access.
        HANDLE h = CreateFileW(windowsPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        FlushFileBuffers(h);
        CloseHandle(h);
    }
    std::vector<std::string> list(const std::string& directory) override {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        HANDLE h = FindFirstFileExW(windowsPath(directory + "\\*").c_str(), FindExInfoBasic, &found,
                                    FindExSearchNameMatch, nullptr, 0);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            // A folder that does not exist is reported as one without files, not as an error.
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return names;
            fail("Cannot list", directory, err);
        }
        // The search call has already filled in the first entry, so it is handled before asking
        // for the next. Folders are skipped, and with them "." and "..".
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                names.push_back(narrow(found.cFileName));
        } while (FindNextFileW(h, &found));
        // Must be read before FindClose, which may overwrite it. The loop ends both after the last
        // entry and on an error; only this code tells them apart.
        const DWORD err = GetLastError();
        FindClose(h);
        if (err != ERROR_NO_MORE_FILES) fail("Cannot list", directory, err);
        return names;
    }

private:
    // Climbs to the nearest existing folder and creates the missing ones on the way back. For
    // \\?\C:\a\b with neither present, it calls itself for \\?\C:\a, whose last backslash, at
    // index 6, lies within the 7 characters of the root. So it creates a, then b.
    static void makeDirectories(const std::wstring& dir, const std::string& path) {
        const DWORD attributes = GetFileAttributesW(dir.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (attributes & FILE_ATTRIBUTE_DIRECTORY) return;
            fail("Cannot create the folder", path, ERROR_ALREADY_EXISTS);
        }
        const std::size_t slash = dir.find_last_of(L'\\');
        if (slash != std::wstring::npos && slash >= rootLength(dir)) {
            makeDirectories(dir.substr(0, slash), path);
        }
        // Another process may create the same folder after the check above, so finding it there
        // now is no failure.
        if (!CreateDirectoryW(dir.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            fail("Cannot create the folder", path);
        }
    }
};

#else  // POSIX

// errno is read in the caller at the moment of the call, so nothing that may change it should run
// in between. The generic category lets callers compare the error with std::errc values.
[[noreturn]] void fail(const std::string& what, const std::string& path, int err = errno) {
    throw std::system_error(err, std::generic_category(), what + " " + path);
}

// Another process can delete and re-create a lock file between our opening and our
// locking it; then we would hold a lock that no later opener sees. Retrying that often
// means something keeps replacing the file.
constexpr int kLockAttempts = 100;

// Owns its descriptor. pread leaves the file position alone, so readAt() does not disturb where
// the next write() goes.
class NativeFile final : public File {
public:
    NativeFile(int fd, std::string path, int flags)
        : m_fd(fd), m_path(std::move(path)), m_flags(flags) {}
    ~NativeFile() override {
        if (m_fd >= 0) ::close(m_fd);
    }

    std::uint64_t size() override {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0) fail("Cannot get the size of", m_path);
        return static_cast<std::uint64_t>(st.st_size);
    }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(m_fd, static_cast<char*>(buffer) + done, n - done,
                                        static_cast<off_t>(offset + done));
            if (got < 0) {
                // A signal interrupted the call before it read anything; the same piece is asked
                // for again.
                if (errno == EINTR) continue;
                fail("Cannot read", m_path);
            }
            if (got == 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }
    void write(const void* data, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            // The system may accept fewer bytes than offered, so the rest is offered again from
            // where it stopped.
            const ssize_t put = ::write(m_fd, static_cast<const char*>(data) + done, n - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                fail("Cannot write", m_path);
            }
            done += static_cast<std::size_t>(put);
        }
    }
    void seek(std::uint64_t position) override {
        if (::lseek(m_fd, static_cast<off_t>(position), SEEK_SET) < 0)
            fail("Cannot seek in", m_path);
    }
    void truncate(std::uint64_t size) override {
        // The file position does not move with the new end. A write() from a position behind it
        // would leave a gap that reads as zeros, so seek() first.
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) fail("Cannot truncate", m_path);
    }
    void sync() override {
        if (::fsync(m_fd) != 0) fail("Cannot flush", m_path);
    }
#ifdef __linux__
    // Only starts writing out the changed pages; offset 0 with length 0 means up to the end of the
    // file. It does not wait for them or commit the file's metadata, so sync() is still needed
    // before the data counts as stored.
    void startSync() override {
        // A failure here shows again in the sync() that follows.
        (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#endif
    void lockExclusive() override {
        for (int attempt = 1;; ++attempt) {
            // The lock belongs to this opening of the file, so a second opening is refused even
            // within the same process. Closing the descriptor releases it.
            while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno == EINTR) continue;
                fail("Cannot lock", m_path);
            }
            if (isTheFileAtPath()) return;
            // On Linux this is also the code of a lock that someone else holds, so callers see
            // both cases alike.
            if (attempt == kLockAttempts) fail("Cannot lock", m_path, EAGAIN);
            reopen();
        }
    }

private:
    // Whether the path still names this file: it may have been deleted, or deleted and
    // created anew, since we opened it.
    bool isTheFileAtPath() {
        struct stat mine {};
        struct stat named {};
        if (::fstat(m_fd, &mine) != 0) fail("Cannot get the status of", m_path);
        if (::stat(m_path.c_str(), &named) != 0) return false;
        // Our open descriptor keeps the deleted file's inode in use, so a new file on the same
        // device cannot have received the same number.
        return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    }
    void reopen() {
        ::close(m_fd);
        // Without O_TRUNC and O_EXCL, a file that another process has just created is neither
        // emptied nor refused. O_CREAT stays if it was set, so a missing file is created again.
        m_fd = ::open(m_path.c_str(), m_flags & ~(O_TRUNC | O_EXCL), 0644);
        if (m_fd < 0) fail("Cannot open", m_path);
    }

    int m_fd;
    std::string m_path;
    // Kept only for reopen(), which needs the same access as the first opening.
    int m_flags;
};

class NativeFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        // Programs started by this process must not inherit the descriptor: a copy would keep the
        // lock alive after this file is closed.
        int flags = O_CLOEXEC;
        switch (mode) {
            case OpenMode::Read:
                flags |= O_RDONLY;
                break;
            case OpenMode::ReadWrite:
                flags |= O_RDWR | O_CREAT;
                break;
            case OpenMode::Truncate:
                flags |= O_RDWR | O_CREAT | O_TRUNC;
                break;
            case OpenMode::CreateNew:
                flags |= O_RDWR | O_CREAT | O_EXCL;
                break;
        }
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) fail("Cannot open", path);
        return std::make_unique<NativeFile>(fd, path, flags);
    }
    bool exists(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    void remove(const std::string& path) override {
        // Removes only the name. A process that has the file open goes on using it, which is why
        // lockExclusive() compares the path with the descriptor.
        if (::unlink(path.c_str()) != 0) fail("Cannot delete", path);
    }
    void rename(const std::string& from, const std::string& to) override {
        // Replaces an existing target in one step. syncDirectory() is what asks for the changed
        // entry to reach the disk.
        if (::rename(from.c_str(), to.c_str()) != 0) fail("Cannot rename", from);
    }
    void createDirectories(const std::string& path) override {
        // Folders that already exist are no error. Failures throw
        // std::filesystem::filesystem_error, itself a std::system_error, so callers can catch both
        // kinds alike.
        std::filesystem::create_directories(toPath(path));
    }
    void syncDirectory(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        ::fsync(fd);  // best effort: some file systems refuse it for directories
        ::close(fd);
    }
    std::vector<std::string> list(const std::string& directory) override {
        std::vector<std::string> names;
        DIR* dir = ::opendir(directory.c_str());
        if (!dir) {
            if (errno == ENOENT) return names;
            fail("Cannot list", directory);
        }
        // readdir returns null both at the end and on an error, and sets errno only for the
        // latter. It is cleared before each call, since the work in the loop may change it.
        errno = 0;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
            errno = 0;
        }
        // Saved first, because closedir may change errno.
        const int err = errno;
        ::closedir(dir);
        if (err != 0) fail("Cannot list", directory, err);
        return names;
    }
};

#endif

}  // namespace

#ifdef _WIN32
std::wstring windowsPath(const std::string& utf8) {
    std::wstring w = wide(utf8);
    std::replace(w.begin(), w.end(), L'/', L'\\');
    if (w.empty() || w.starts_with(L"\\\\?\\")) return w;
    const DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return w;  // the call that uses it fails with its own error
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    // The first call counted the terminator, the second does not, so success means got < n. A
    // larger value says that the result no longer fits, for instance because the current folder
    // changed in between.
    if (got == 0 || got >= n) return w;
    full.resize(got);
    if (full.starts_with(L"\\\\.\\")) return full;  // a device
    // Drops the two leading backslashes: \\srv\data\x becomes \\?\UNC\srv\data\x. Device paths
    // begin with two backslashes as well, so they must be sorted out before this.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}
#endif

std::shared_ptr<FileSystem> nativeFileSystem() {
    // Created at the first call, which the language makes safe across threads, and shared by all
    // callers.
    static const auto fs = std::make_shared<NativeFileSystem>();
    return fs;
}

}  // namespace store
