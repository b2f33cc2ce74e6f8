// Fuzzes the box loader on arbitrary data-file bytes, through the real loader over files
// held in memory. The first byte chooses: bit 0 the box is opened typed (SurveyResponse),
// bit 1 every frame's checksum is made right first (so that the fuzzer reaches the
// decoding of frames instead of stopping at the checksum), bit 2 with bit 1 the frame that
// runs past the end is cut to end there. The rest is the data file.
//
// Opening either fails with store::Error or std::system_error and leaves the file as it
// was, or succeeds and keeps exactly the frames up to the first damaged one. Every value is
// read and shown; one more value is written; the box is closed and opened again and must
// hold the same values plus the new one.

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_check.h"
#include "memory_file_system.h"
#include "record/survey_response.g.h"
#include "record/value_text.h"
#include "store/byte_buffer.h"
#include "store/record_codec.h"
#include "store/registry.h"
#include "store/store.h"
#include "store/value.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kHome = "/store";
constexpr const char* kDataPath = "/store/fuzzbox.box";
constexpr const char* kBoxName = "fuzzBox";

using fuzzcheck::check;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

std::uint32_t crcOf(const std::uint8_t* p, std::size_t n) {
    return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), p, static_cast<uInt>(n)));
}

void setLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Walks the frames by their lengths alone and writes the right checksum into each whole one;
// with `stretchLast`, the frame that runs past the end is made to end there.
void fixFrames(Bytes& b, bool stretchLast) {
    std::size_t pos = 0;
    while (b.size() - pos >= 8) {
        std::uint32_t length = le32(b.data() + pos);
        if (length < 8) break;
        if (length > b.size() - pos) {
            if (!stretchLast) break;
            length = static_cast<std::uint32_t>(b.size() - pos);
            setLe32(b.data() + pos, length);
        }
        setLe32(b.data() + pos + length - 4, crcOf(b.data() + pos, length - 4));
        pos += length;
    }
}

// The end of the last whole frame with a right checksum before any damage: what the loader
// must keep.
std::size_t wholeFramesEnd(const Bytes& b) {
    std::size_t pos = 0;
    while (b.size() - pos >= 4) {
        const std::uint32_t length = le32(b.data() + pos);
        if (length < 8 || length > b.size() - pos) break;
        if (crcOf(b.data() + pos, length - 4) != le32(b.data() + pos + length - 4)) break;
        pos += length;
    }
    return pos;
}

struct Opened {
    std::unique_ptr<store::Store> store;
    store::Box* box = nullptr;
};

Opened openBox(const std::shared_ptr<fuzzing::MemoryFileSystem>& fs, store::BoxType type) {
    Opened o;
    o.store = std::make_unique<store::Store>();
    o.store->setFileSystem(fs);
    o.store->setHomeDirectory(kHome);
    o.store->registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
    o.store->setLogSink([](std::string_view) {});
    o.box = &o.store->openBox(kBoxName, type);
    return o;
}

// The box's content, each value in its encoded form (records compare by identity, these
// by their bytes).
using Content = std::map<std::string, Bytes>;

std::string keyId(const store::Key& k) {
    return k.isInteger() ? "i" + std::to_string(k.asInteger()) : "t" + k.asText();
}

Bytes encoded(const store::Value& v, const store::Registry& registry) {
    store::ByteBuffer out;
    store::ByteWriter w(out, &registry);
    w.writeValue(v);
    return {out.begin(), out.end()};
}

Content contentOf(const store::Box& box, const store::Registry& registry, bool show) {
    Content c;
    const auto entries = box.entries();
    check(entries.size() == box.length(), "entries() and length() agree");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) check(entries[i - 1].first < entries[i].first, "keys in ascending order");
        const auto& [key, value] = entries[i];
        if (show) (void)valuetext::valueText(value);
        c[keyId(key)] = encoded(value, registry);
    }
    return c;
}

store::Value newValue(bool typed) {
    if (!typed) return store::Value(std::string("one more"));
    SurveyResponseFields r;
    r.questionId = QStringLiteral("Q1");
    r.answer = QStringLiteral("Yes");
    r.beesScore = 7;
    r.responseTime = store::DateTime{1'709'284'500'000'000, true};
    r.responseTimeType = QStringLiteral("Morning");
    return store::Value(store::RecordPtr(std::make_shared<SurveyResponse>(r)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/London", 0);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool typed = data[0] & 1;
    Bytes file(data + 1, data + size);
    if (data[0] & 2) fixFrames(file, data[0] & 4);
    const store::BoxType type =
        typed ? store::BoxType(std::type_index(typeid(SurveyResponse))) : std::nullopt;

    auto fs = std::make_shared<fuzzing::MemoryFileSystem>();
    fs->setFile(kDataPath, file);
    store::Registry registry;
    registry.add(std::make_shared<SurveyResponseAdapter>(1));

    Opened first;
    try {
        first = openBox(fs, type);
    } catch (const store::Error&) {
        check(fs->file(kDataPath) == file, "a refused file is left as it was");
        return 0;
    } catch (const std::system_error&) {
        check(fs->file(kDataPath) == file, "a refused file is left as it was");
        return 0;
    }
    const std::size_t kept = wholeFramesEnd(file);
    const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(kept));
    check(fs->file(kDataPath) == prefix, "opening keeps exactly the whole frames");

    store::Box& box = *first.box;
    Content content = contentOf(box, registry, true);
    const std::size_t deletedBefore = box.deletedCount();
    const store::Value extra = newValue(typed);
    std::optional<store::Key> extraKey;
    if (box.autoKey() < 4294967295LL) {
        extraKey = store::Key::integer(box.add(extra));
    } else {
        extraKey = store::Key::text("one more");
        box.put(*extraKey, extra);
    }
    content[keyId(*extraKey)] = encoded(extra, registry);
    const bool compacted = deletedBefore > 0 && box.deletedCount() == 0;
    const Bytes written = fs->file(kDataPath);
    if (!compacted) {
        check(written.size() > prefix.size() &&
                  std::equal(prefix.begin(), prefix.end(), written.begin()),
              "a write appends to the kept frames");
        check(wholeFramesEnd(written) == written.size(), "the appended frame is whole");
    }
    first.store->closeAll();

    Opened again = openBox(fs, type);
    check(fs->file(kDataPath) == written, "a box written by the store opens without repair");
    check(contentOf(*again.box, registry, false) == content,
          "the reopened box holds what was read plus the new value");
    again.store->closeAll();
    return 0;
}
