#pragma once
// Files held in memory with the POSIX behaviour the store relies on: a handle keeps its file
// after a rename or removal of the name, writes at the handle's position extend the file,
// and a missing file opened for reading is an error. Locks always succeed (one process).
// Lets a fuzz target open a box thousands of times a second without touching the disk.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "store/file.h"

namespace fuzzing {

class MemoryFileSystem final : public store::FileSystem {
public:
    using Bytes = std::vector<std::uint8_t>;

    void setFile(const std::string& path, Bytes bytes) {
        m_files[path] = std::make_shared<Bytes>(std::move(bytes));
    }
    // The file's bytes; empty when it does not exist.
    Bytes file(const std::string& path) const {
        auto it = m_files.find(path);
        return it == m_files.end() ? Bytes() : *it->second;
    }

    std::unique_ptr<store::File> open(const std::string& path, store::OpenMode mode) override {
        auto it = m_files.find(path);
        if (it == m_files.end()) {
            if (mode == store::OpenMode::Read)
                fail("Cannot open", path, std::errc::no_such_file_or_directory);
            it = m_files.emplace(path, std::make_shared<Bytes>()).first;
        } else if (mode == store::OpenMode::Truncate) {
            it->second->clear();
        }
        return std::make_unique<MemoryFile>(it->second);
    }
    bool exists(const std::string& path) override {
        return m_files.contains(path) || m_directories.contains(path);
    }
    void remove(const std::string& path) override {
        if (m_files.erase(path) == 0)
            fail("Cannot delete", path, std::errc::no_such_file_or_directory);
    }
    void rename(const std::string& from, const std::string& to) override {
        auto it = m_files.find(from);
        if (it == m_files.end()) fail("Cannot rename", from, std::errc::no_such_file_or_directory);
        auto data = it->second;
        m_files.erase(it);
        m_files[to] = std::move(data);
    }
    void createDirectories(const std::string& path) override { m_directories.insert(path); }
    void syncDirectory(const std::string&) override {}
    std::vector<std::string> list(const std::string& directory) override {
        std::vector<std::string> names;
        const std::string prefix = directory + "/";
        for (const auto& [path, data] : m_files) {
            if (path.starts_with(prefix) && path.find('/', prefix.size()) == std::string::npos)
                names.push_back(path.substr(prefix.size()));
        }
        return names;
    }

private:
    [[noreturn]] static void fail(const std::string& what, const std::string& path, std::errc e) {
        throw std::system_error(std::make_error_code(e), what + " " + path);
    }

    class MemoryFile final : public store::File {
    public:
        explicit MemoryFile(std::shared_ptr<Bytes> data) : m_data(std::move(data)) {}
        std::uint64_t size() override { return m_data->size(); }
        std::size_t readAt(std::uint64_t offset, void* buffer, std::size_t n) override {
            if (offset >= m_data->size()) return 0;
            const std::size_t got = std::min<std::size_t>(n, m_data->size() - offset);
            std::memcpy(buffer, m_data->data() + offset, got);
            return got;
        }
        void write(const void* data, std::size_t n) override {
            if (n == 0) return;
            const std::size_t end = m_position + n;
            if (m_data->size() < end) m_data->resize(end);
            std::memcpy(m_data->data() + m_position, data, n);
            m_position = end;
        }
        void seek(std::uint64_t position) override { m_position = position; }
        void truncate(std::uint64_t size) override { m_data->resize(size); }
        void sync() override {}
        void lockExclusive() override {}

    private:
        std::shared_ptr<Bytes> m_data;
        std::size_t m_position = 0;
    };

    std::map<std::string, std::shared_ptr<Bytes>> m_files;
    std::set<std::string> m_directories;
};

}  // namespace fuzzing
