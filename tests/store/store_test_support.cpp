#include "store_test_support.h"

#include <fstream>
#include <random>
#include <system_error>

namespace storetest {

TempDir::TempDir() {
    std::random_device rd;
    m_path = fs::temp_directory_path() / ("korvela-store-" + std::to_string(rd()) + "-" +
                                          std::to_string(rd()));
    fs::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void appendBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void shrinkFile(const fs::path& p, std::uint64_t bytesToDrop) {
    fs::resize_file(p, fs::file_size(p) - bytesToDrop);
}

void flipByte(const fs::path& p, std::uint64_t offset) {
    auto bytes = readFile(p);
    bytes.at(offset) ^= 0xFF;
    writeFile(p, bytes);
}

std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : hex) {
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

TestStore::TestStore(const std::string& dir) {
    store.setHomeDirectory(dir);
    store.setLogSink([this](std::string_view line) { log.emplace_back(line); });
    store.registerAdapter(std::make_shared<PointAdapter>());
}

void PointAdapter::write(store::ByteWriter& w, const store::Record& r) const {
    const auto& p = static_cast<const Point&>(r);
    w.writeValue(store::Value(p.label));
    w.writeValue(store::Value(p.number));
}

store::RecordPtr PointAdapter::read(store::ByteReader& r) const {
    auto p = std::make_shared<Point>();
    p->label = r.readValue().asText();
    p->number = r.readValue().asInteger();
    return p;
}

store::Value point(std::string label, std::int64_t number) {
    auto p = std::make_shared<Point>();
    p->label = std::move(label);
    p->number = number;
    return store::Value(store::RecordPtr(p));
}

namespace {

class FaultyFile final : public store::File {
public:
    FaultyFile(std::unique_ptr<store::File> inner, std::shared_ptr<FaultyFileSystem::Faults> f)
        : m_inner(std::move(inner)), m_faults(std::move(f)) {}
    std::uint64_t size() override { return m_inner->size(); }
    std::size_t readAt(std::uint64_t o, void* b, std::size_t n) override {
        return m_inner->readAt(o, b, n);
    }
    void write(const void* data, std::size_t n) override {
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
    void sync() override { m_inner->sync(); }
    void lockExclusive() override { m_inner->lockExclusive(); }

private:
    std::unique_ptr<store::File> m_inner;
    std::shared_ptr<FaultyFileSystem::Faults> m_faults;
};

}  // namespace

std::unique_ptr<store::File> FaultyFileSystem::open(const std::string& path, store::OpenMode mode) {
    auto inner = m_native->open(path, mode);
    const auto& suffix = faults->pathSuffix;
    if (!suffix.empty() && path.size() >= suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return std::make_unique<FaultyFile>(std::move(inner), faults);
    }
    return inner;
}

}  // namespace storetest
