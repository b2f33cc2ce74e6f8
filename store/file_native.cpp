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
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace store {

namespace {

std::filesystem::path toPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

#ifdef _WIN32

std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

[[noreturn]] void fail(const std::string& what, const std::string& path) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            what + " " + path);
}

class NativeFile final : public File {
public:
    NativeFile(HANDLE h, std::string path) : m_h(h), m_path(std::move(path)) {}
    ~NativeFile() override { CloseHandle(m_h); }

    std::uint64_t size() override {
        LARGE_INTEGER s;
        if (!GetFileSizeEx(m_h, &s)) fail("Cannot get the size of", m_path);
        return static_cast<std::uint64_t>(s.QuadPart);
    }
    std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) override {
        std::size_t done = 0;
        while (done < n) {
            OVERLAPPED ov{};
            const std::uint64_t at = offset + done;
            ov.Offset = static_cast<DWORD>(at);
            ov.OffsetHigh = static_cast<DWORD>(at >> 32);
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            DWORD got = 0;
            if (!ReadFile(m_h, static_cast<char*>(buffer) + done, chunk, &got, &ov)) {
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
        seek(size);
        if (!SetEndOfFile(m_h)) fail("Cannot truncate", m_path);
    }
    void sync() override {
        if (!FlushFileBuffers(m_h)) fail("Cannot flush", m_path);
    }
    void lockExclusive() override {
        OVERLAPPED ov{};
        if (!LockFileEx(m_h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &ov)) {
            fail("Cannot lock", m_path);
        }
    }

private:
    HANDLE m_h;
    std::string m_path;
};

class NativeFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        const DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
        const DWORD disposition = mode == OpenMode::Read        ? OPEN_EXISTING
                                  : mode == OpenMode::ReadWrite ? OPEN_ALWAYS
                                  : mode == OpenMode::CreateNew ? CREATE_NEW
                                                                : CREATE_ALWAYS;
        HANDLE h = CreateFileW(wide(path).c_str(), access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) fail("Cannot open", path);
        return std::make_unique<NativeFile>(h, path);
    }
    bool exists(const std::string& path) override {
        return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    void remove(const std::string& path) override {
        if (!DeleteFileW(wide(path).c_str())) fail("Cannot delete", path);
    }
    void rename(const std::string& from, const std::string& to) override {
        if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            fail("Cannot rename", from);
        }
    }
    void createDirectories(const std::string& path) override {
        std::filesystem::create_directories(toPath(path));
    }
    // Directory entries need no separate flush on Windows (MOVEFILE_WRITE_THROUGH).
    void syncDirectory(const std::string&) override {}
};

#else  // POSIX

[[noreturn]] void fail(const std::string& what, const std::string& path, int err = errno) {
    throw std::system_error(err, std::generic_category(), what + " " + path);
}

class NativeFile final : public File {
public:
    NativeFile(int fd, std::string path) : m_fd(fd), m_path(std::move(path)) {}
    ~NativeFile() override { ::close(m_fd); }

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
            const ssize_t put = ::write(m_fd, static_cast<const char*>(data) + done, n - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                fail("Cannot write", m_path);
            }
            done += static_cast<std::size_t>(put);
        }
    }
    void seek(std::uint64_t position) override {
        if (::lseek(m_fd, static_cast<off_t>(position), SEEK_SET) < 0) fail("Cannot seek in", m_path);
    }
    void truncate(std::uint64_t size) override {
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) fail("Cannot truncate", m_path);
    }
    void sync() override {
        if (::fsync(m_fd) != 0) fail("Cannot flush", m_path);
    }
    void lockExclusive() override {
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            fail("Cannot lock", m_path);
        }
    }

private:
    int m_fd;
    std::string m_path;
};

class NativeFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        int flags = O_CLOEXEC;
        switch (mode) {
            case OpenMode::Read: flags |= O_RDONLY; break;
            case OpenMode::ReadWrite: flags |= O_RDWR | O_CREAT; break;
            case OpenMode::Truncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
            case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
        }
        const int fd = ::open(path.c_str(), flags, 0644);
        if (fd < 0) fail("Cannot open", path);
        return std::make_unique<NativeFile>(fd, path);
    }
    bool exists(const std::string& path) override {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    void remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) fail("Cannot delete", path);
    }
    void rename(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) fail("Cannot rename", from);
    }
    void createDirectories(const std::string& path) override {
        std::filesystem::create_directories(toPath(path));
    }
    void syncDirectory(const std::string& path) override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        ::fsync(fd);  // best effort: some file systems refuse it for directories
        ::close(fd);
    }
};

#endif

}  // namespace

std::shared_ptr<FileSystem> nativeFileSystem() {
    static const auto fs = std::make_shared<NativeFileSystem>();
    return fs;
}

}  // namespace store
