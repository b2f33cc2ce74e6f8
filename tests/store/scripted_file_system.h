#pragma once
// A file system for store tests that records every call in order ("open <path>",
// "write <path>", "sync <path>", "truncate <path>", "remove <path>", "rename <from>") and
// makes the calls a test names fail, so that a test can check the order of the steps
// (a copy flushed before the data file is cut) and break any one of them.

#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "store/file.h"

namespace storetest {

class ScriptedFileSystem final : public store::FileSystem {
public:
    struct Failure {
        std::string op;        // "open", "write", "sync", "truncate", "remove", "rename"
        std::string pathPart;  // the call's path contains this
        int times = -1;        // how many matching calls fail (-1: all)
    };

    explicit ScriptedFileSystem(std::shared_ptr<store::FileSystem> inner = store::nativeFileSystem())
        : m_state(std::make_shared<State>(std::move(inner))) {}

    void failOn(std::string op, std::string pathPart, int times = -1) {
        m_state->failures.push_back(Failure{std::move(op), std::move(pathPart), times});
    }
    void clearFailures() { m_state->failures.clear(); }
    const std::vector<std::string>& calls() const { return m_state->calls; }
    // The recorded calls that contain `part`, in order.
    std::vector<std::string> callsWith(const std::string& part) const {
        std::vector<std::string> out;
        for (const auto& c : m_state->calls) {
            if (c.find(part) != std::string::npos) out.push_back(c);
        }
        return out;
    }

    std::unique_ptr<store::File> open(const std::string& path, store::OpenMode mode) override {
        m_state->step("open", path);
        return std::make_unique<ScriptedFile>(m_state->inner->open(path, mode), path, m_state);
    }
    bool exists(const std::string& p) override { return m_state->inner->exists(p); }
    void remove(const std::string& p) override {
        m_state->step("remove", p);
        m_state->inner->remove(p);
    }
    void rename(const std::string& a, const std::string& b) override {
        m_state->step("rename", a);
        m_state->inner->rename(a, b);
    }
    void createDirectories(const std::string& p) override { m_state->inner->createDirectories(p); }
    void syncDirectory(const std::string& p) override { m_state->inner->syncDirectory(p); }

private:
    struct State {
        explicit State(std::shared_ptr<store::FileSystem> fs) : inner(std::move(fs)) {}
        std::shared_ptr<store::FileSystem> inner;
        std::vector<Failure> failures;
        std::vector<std::string> calls;

        // Records the call; throws when a failure matches it (and counts that failure down).
        void step(const std::string& op, const std::string& path) {
            calls.push_back(op + " " + path);
            for (Failure& f : failures) {
                if (f.op != op || path.find(f.pathPart) == std::string::npos || f.times == 0) continue;
                if (f.times > 0) --f.times;
                throw std::system_error(std::make_error_code(std::errc::io_error),
                                        "Cannot " + op + " " + path + " (test)");
            }
        }
    };

    class ScriptedFile final : public store::File {
    public:
        ScriptedFile(std::unique_ptr<store::File> inner, std::string path, std::shared_ptr<State> s)
            : m_inner(std::move(inner)), m_path(std::move(path)), m_state(std::move(s)) {}
        std::uint64_t size() override { return m_inner->size(); }
        std::size_t readAt(std::uint64_t o, void* b, std::size_t n) override {
            return m_inner->readAt(o, b, n);
        }
        void write(const void* data, std::size_t n) override {
            try {
                m_state->step("write", m_path);
            } catch (...) {
                // Like a disk that fills up half-way: some of the bytes land first.
                m_inner->write(data, n / 2);
                throw;
            }
            m_inner->write(data, n);
        }
        void seek(std::uint64_t p) override { m_inner->seek(p); }
        void truncate(std::uint64_t s) override {
            m_state->step("truncate", m_path);
            m_inner->truncate(s);
        }
        void sync() override {
            m_state->step("sync", m_path);
            m_inner->sync();
        }
        void lockExclusive() override { m_inner->lockExclusive(); }

    private:
        std::unique_ptr<store::File> m_inner;
        std::string m_path;
        std::shared_ptr<State> m_state;
    };

    std::shared_ptr<State> m_state;
};

}  // namespace storetest
