#pragma once
// The file operations the store needs, behind a small interface so that tests can make
// them fail (a write that stops after N bytes, a truncation that is refused).
// Paths are UTF-8. Every failure throws std::system_error.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace store {

class File {
public:
    virtual ~File() = default;
    virtual std::uint64_t size() = 0;
    // Reads up to n bytes at the offset; returns fewer only at the end of the file.
    virtual std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
    // Writes all n bytes at the current position (or throws; some may have been written).
    virtual void write(const void* data, std::size_t n) = 0;
    virtual void seek(std::uint64_t position) = 0;
    // The position afterwards is unspecified: seek before the next write.
    virtual void truncate(std::uint64_t size) = 0;
    // Flushes the file's data to the device.
    virtual void sync() = 0;
    // Starts writing the file's changed bytes to the device without waiting for them, where
    // the platform can: a sync() after a long copy then finds most of them written. Only a
    // hint; it makes nothing durable.
    virtual void startSync() {}
    // Takes an exclusive lock on the whole file without waiting; throws when another
    // process holds it. The lock ends when the file is closed. On return the path names the
    // locked file: one that was deleted or replaced since it was opened is opened anew.
    virtual void lockExclusive() = 0;
};

enum class OpenMode {
    Read,       // existing file, reading
    ReadWrite,  // created when missing, kept when present
    Truncate,   // created when missing, emptied when present
    CreateNew,  // created; fails with std::errc::file_exists when the file is already there
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
    virtual bool exists(const std::string& path) = 0;
    virtual void remove(const std::string& path) = 0;
    // Replaces `to` when it exists.
    virtual void rename(const std::string& from, const std::string& to) = 0;
    virtual void createDirectories(const std::string& path) = 0;
    // Makes a rename in the directory durable, where the platform allows (best effort).
    virtual void syncDirectory(const std::string& path) = 0;
    // The names (not paths) of the files in the directory; none when it does not exist.
    virtual std::vector<std::string> list(const std::string& directory) = 0;
};

// The platform's files: POSIX calls and flock, or the Win32 API and LockFileEx.
std::shared_ptr<FileSystem> nativeFileSystem();

#ifdef _WIN32
// A UTF-8 path in the form the Win32 file calls take at any length, past 260 characters:
// absolute, with backslashes, behind "\\?\" ("\\?\UNC\" for a share).
std::wstring windowsPath(const std::string& utf8);
#endif

}  // namespace store
