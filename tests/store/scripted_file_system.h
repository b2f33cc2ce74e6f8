#pragma once
// A file system for store tests that records every call in order ("open <path>",
// "write <path>", "sync <path>", "truncate <path>", "remove <path>", "rename <from>",
// "syncdir <directory>") and
// runs a test's action before the calls it names: making one fail, or changing the world
// just before it (a resource limit lowered as the compaction file is opened). A test can
// check the order of the steps (a copy flushed before the data file is cut) and break any
// one of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "store/file.h"

namespace storetest {

class ScriptedFileSystem final : public store::FileSystem {
public:
    struct Rule {
        std::string op;        // "open", "write", "sync", "truncate", "remove", "rename", "syncdir"
        std::string pathPart;  // the call's path contains this
        int times;             // how many matching calls it applies to (-1: all)
        std::function<void()> action;
        int skip = 0;       // matching calls passed over before it applies
        bool torn = false;  // a write: half of its bytes land, then the action runs
    };

    explicit ScriptedFileSystem(
        std::shared_ptr<store::FileSystem> inner = store::nativeFileSystem())
        : m_state(std::make_shared<State>(std::move(inner))) {}

    // Runs `action` before each matching call (a throwing action makes the call fail; a
    // write that fails lands half of its bytes first, like a disk that fills up).
    void onCall(std::string op, std::string pathPart, std::function<void()> action,
                int times = -1) {
        m_state->rules.push_back(
            Rule{std::move(op), std::move(pathPart), times, std::move(action)});
    }
    void failOn(std::string op, std::string pathPart, int times = -1) {
        onCall(
            op, pathPart,
            [op, pathPart] {
                throw std::system_error(std::make_error_code(std::errc::io_error),
                                        "Cannot " + op + " *" + pathPart + "* (test)");
            },
            times);
    }
    // Runs `action` at the matching call after `skip` others have passed: once, before it,
    // or for a torn write after half of its bytes have landed (an action that never returns
    // then leaves the file as a power cut in mid-write would).
    void onNthCall(std::string op, std::string pathPart, int skip, bool torn,
                   std::function<void()> action) {
        m_state->rules.push_back(
            Rule{std::move(op), std::move(pathPart), 1, std::move(action), skip, torn});
    }
    void clearRules() { m_state->rules.clear(); }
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
    void syncDirectory(const std::string& p) override {
        m_state->step("syncdir", p);
        m_state->inner->syncDirectory(p);
    }
    std::vector<std::string> list(const std::string& d) override { return m_state->inner->list(d); }

private:
    struct State {
        explicit State(std::shared_ptr<store::FileSystem> fs) : inner(std::move(fs)) {}
        std::shared_ptr<store::FileSystem> inner;
        std::vector<Rule> rules;
        std::vector<std::string> calls;

        // Records the call and runs the rules that match it; returns the action of a torn
        // write that is due, for the write to run after landing half of its bytes.
        std::function<void()> step(const std::string& op, const std::string& path) {
            calls.push_back(op + " " + path);
            std::function<void()> tear;
            for (Rule& r : rules) {
                if (r.op != op || path.find(r.pathPart) == std::string::npos || r.times == 0)
                    continue;
                if (r.skip > 0) {
                    --r.skip;
                    continue;
                }
                if (r.times > 0) --r.times;
                if (r.torn)
                    tear = r.action;
                else
                    r.action();
            }
            return tear;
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
            std::function<void()> tear;
            try {
                tear = m_state->step("write", m_path);
            } catch (...) {
                // Like a disk that fills up half-way: some of the bytes land first.
                m_inner->write(data, n / 2);
                throw;
            }
            if (tear) {
                m_inner->write(data, n / 2);
                tear();
                m_inner->write(static_cast<const char*>(data) + n / 2, n - n / 2);
                return;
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
