/*
 * Builds, damages and inspects box files on disk for the store tests, and sets up stores whose log
 * lines a test can read back. The damage helpers change raw bytes without going through a box,
 * while forging and counting frames use the store's own checksum and frame reader. Each TestStore
 * registers PointAdapter, so a Point can be stored as two values in a row.
 */
#include "store_test_support.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <system_error>

#include "store/frame.h"

namespace storetest {

TempDir::TempDir() {
    std::random_device rd;
    m_path = fs::temp_directory_path() /
             ("korvela-store-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(m_path);
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void appendBytes(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void shrinkFile(const fs::path& p, std::uint64_t bytesToDrop) {
    // The caller must not drop more bytes than the file has, as the unsigned subtraction would
    // wrap to a huge size.
    fs::resize_file(p, fs::file_size(p) - bytesToDrop);
}

void flipByte(const fs::path& p, std::uint64_t offset) {
    auto bytes = readFile(p);
    // An offset past the end throws here, before the file is rewritten. XOR with 0xFF changes any
    // byte, 0x41 to 0xBE for example.
    bytes.at(offset) ^= 0xFF;
    writeFile(p, bytes);
}

std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : hex) {
        // Separators are skipped, so "41 0a" gives 0x41, 0x0A; the 0 of a "0x" prefix would count
        // as a digit.
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    }
    // An odd last digit is dropped.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::vector<std::uint8_t> forgeFrame(const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> f;
    // The length counts its own four bytes and the checksum's four: a body of 6 gives 14, stored
    // as 0E 00 00 00.
    const auto length = static_cast<std::uint32_t>(body.size() + 8);
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    f.insert(f.end(), body.begin(), body.end());
    // Taken before the checksum is appended, so it covers the length and the body.
    const auto crc = store::frameChecksum(f.data(), f.size());
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return f;
}

std::size_t countWholeFrames(const fs::path& file) {
    const auto bytes = readFile(file);
    store::FrameReader frames(bytes.data(), bytes.size());
    std::size_t n = 0;
    while (frames.next()) ++n;
    return n;
}

std::vector<fs::path> keptDamagedFiles(const TempDir& dir, const std::string& base) {
    const std::string prefix = base + ".box.damaged-";
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
    }
    // Directory iteration has no fixed order; tests index the result.
    std::sort(out.begin(), out.end());
    return out;
}

TestStore::TestStore(const std::string& dir) {
    store.setHomeDirectory(dir);
    // The sink keeps this object's address, so a TestStore must stay where it was built.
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
    // Values come back in the order write() put them: label, then number.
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

}  // namespace storetest
