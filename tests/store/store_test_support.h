#pragma once
// Helpers for store tests: a temporary store directory, file damage helpers, a captured
// log, a small record type with its adapter, and a file system that fails on demand.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/file.h"
#include "store/record_codec.h"
#include "store/store.h"
#include "support/faulty_file_system.h"

namespace storetest {

namespace fs = std::filesystem;

// A fresh directory under the system's temp folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const fs::path& path() const { return m_path; }
    // UTF-8, as the store takes paths: on Windows path::string() is in the ANSI code page,
    // which mangles a user folder such as "Zoë" in another language's code page.
    std::string str() const {
        const std::u8string u = m_path.u8string();
        return std::string(u.begin(), u.end());
    }
    fs::path file(const std::string& name) const { return m_path / name; }

private:
    fs::path m_path;
};

std::vector<std::uint8_t> readFile(const fs::path& p);
void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes);
void appendBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes);
void shrinkFile(const fs::path& p, std::uint64_t bytesToDrop);
void flipByte(const fs::path& p, std::uint64_t offset);
std::vector<std::uint8_t> fromHex(const std::string& hex);
// A frame with a correct checksum around arbitrary key and value bytes.
std::vector<std::uint8_t> forgeFrame(const std::vector<std::uint8_t>& body);
// The whole frames with a right checksum from the start of a data file up to the first
// damage or the end.
std::size_t countWholeFrames(const fs::path& file);
// The files that opening the box `base` filled with the bytes it cut from its data file,
// by name.
std::vector<fs::path> keptDamagedFiles(const TempDir& dir, const std::string& base);

// A store rooted in a directory, logging into a vector.
struct TestStore {
    explicit TestStore(const std::string& dir);
    store::Store store;
    std::vector<std::string> log;
};

// A record type for tests: a name and a number.
struct Point final : store::Record {
    std::string label;
    std::int64_t number = 0;
};
class PointAdapter final : public store::TypeAdapter {
public:
    explicit PointAdapter(int id = 5) : m_id(id) {}
    int typeId() const override { return m_id; }
    std::type_index recordType() const override { return typeid(Point); }
    bool handles(const store::Record& r) const override {
        return dynamic_cast<const Point*>(&r) != nullptr;
    }
    void write(store::ByteWriter& w, const store::Record& r) const override;
    store::RecordPtr read(store::ByteReader& r) const override;

private:
    int m_id;
};
store::Value point(std::string label, std::int64_t number);

}  // namespace storetest
