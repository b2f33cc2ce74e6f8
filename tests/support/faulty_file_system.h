#pragma once
// A file system for tests that wraps the platform's files and can make writes stop after a
// byte budget or a number of writes, or refuse truncation, for files whose path ends with a
// given suffix. Used by
// the store's tests and by the application's tests of operations on real files.

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "store/file.h"

namespace storetest {

class FaultyFileSystem final : public store::FileSystem {
public:
    struct Faults {
        std::string pathSuffix;         // which files fail
        std::int64_t writeBudget = -1;  // bytes that may still be written (-1: no limit)
        int writesLeft = -1;            // writes that may still go through (-1: no limit)
        int truncateFailures = 0;       // how many truncations fail
        bool readsFail = false;         // every read fails
        bool syncsFail = false;         // every sync fails
    };
    std::shared_ptr<Faults> faults = std::make_shared<Faults>();

    std::unique_ptr<store::File> open(const std::string& path, store::OpenMode mode) override {
        auto inner = m_native->open(path, mode);
        const std::string& suffix = faults->pathSuffix;
        if (suffix.empty() || !path.ends_with(suffix)) return inner;
        return std::make_unique<FaultyFile>(std::move(inner), faults);
    }
    bool exists(const std::string& p) override { return m_native->exists(p); }
    void remove(const std::string& p) override { m_native->remove(p); }
    void rename(const std::string& a, const std::string& b) override { m_native->rename(a, b); }
    void createDirectories(const std::string& p) override { m_native->createDirectories(p); }
    void syncDirectory(const std::string& p) override { m_native->syncDirectory(p); }
    std::vector<std::string> list(const std::string& d) override { return m_native->list(d); }

private:
    class FaultyFile final : public store::File {
    public:
        FaultyFile(std::unique_ptr<store::File> inner, std::shared_ptr<Faults> f)
            : m_inner(std::move(inner)), m_faults(std::move(f)) {}
        std::uint64_t size() override { return m_inner->size(); }
        std::size_t readAt(std::uint64_t o, void* b, std::size_t n) override {
            if (m_faults->readsFail)
                throw std::system_error(std::make_error_code(std::errc::io_error),
                                        "Cannot read (test)");
            return m_inner->readAt(o, b, n);
        }
        void write(const void* data, std::size_t n) override {
            if (m_faults->writesLeft == 0) {
                throw std::system_error(std::make_error_code(std::errc::no_space_on_device),
                                        "Cannot write (test)");
            }
            if (m_faults->writesLeft > 0) --m_faults->writesLeft;
            auto& budget = m_faults->writeBudget;
            if (budget >= 0 && static_cast<std::int64_t>(n) > budget) {
                m_inner->write(data, static_cast<std::size_t>(budget));
                budget = 0;
                throw std::system_error(std::make_error_code(std::errc::no_space_on_device),
                                        "Cannot write (test)");
            }
            if (budget >= 0) budget -= static_cast<std::int64_t>(n);
            m_inner->write(data, n);
        }
        void seek(std::uint64_t p) override { m_inner->seek(p); }
        void truncate(std::uint64_t s) override {
            if (m_faults->truncateFailures > 0) {
                --m_faults->truncateFailures;
                throw std::system_error(std::make_error_code(std::errc::io_error),
                                        "Cannot truncate (test)");
            }
            m_inner->truncate(s);
        }
        void sync() override {
            if (m_faults->syncsFail)
                throw std::system_error(std::make_error_code(std::errc::io_error),
                                        "Cannot sync (test)");
            m_inner->sync();
        }
        void lockExclusive() override { m_inner->lockExclusive(); }

    private:
        std::unique_ptr<store::File> m_inner;
        std::shared_ptr<Faults> m_faults;
    };

    std::shared_ptr<store::FileSystem> m_native = store::nativeFileSystem();
};

}  // namespace storetest
