#include "survey_response.g.h"

#include "store/frame_format.h"
#include "store/utf8.h"
#include "value_text.h"

#include <QByteArray>
#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

#ifdef _WIN32
#include <malloc.h>
#else
#include <sys/mman.h>
#endif

namespace {

constexpr std::uint8_t kFieldCount = 11;
using store::frame::kTypeInteger;
using store::frame::kTypeNone;
using store::frame::kTypeText;
constexpr const char* kMalformed = "Malformed UTF-8 in a stored text.";

constexpr const char* kFieldNames[kFieldCount] = {
    "questionId", "answer", "school", "yearGroup", "firstName", "middleName",
    "lastName", "sex", "beesScore", "responseTime", "responseTimeType"};

void writeText(store::ByteWriter& w, std::uint8_t index, const QString& s) {
    w.writeByte(index);
    w.writeByte(kTypeText);
    // Nearly every stored text is ASCII: copy it without an intermediate QByteArray.
    constexpr qsizetype kShort = 256;
    if (s.size() <= kShort) {
        char ascii[kShort];
        bool isAscii = true;
        const QChar* c = s.constData();
        for (qsizetype i = 0; i < s.size(); ++i) {
            const char16_t u = c[i].unicode();
            if (u >= 0x80) {
                isAscii = false;
                break;
            }
            ascii[i] = static_cast<char>(u);
        }
        if (isAscii) {
            w.writeUint32(static_cast<std::uint32_t>(s.size()));
            w.writeBytes(ascii, static_cast<std::size_t>(s.size()));
            return;
        }
    }
    const QByteArray utf8 = s.toUtf8();
    w.writeUint32(static_cast<std::uint32_t>(utf8.size()));
    w.writeBytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

void writeOptionalText(store::ByteWriter& w, std::uint8_t index, const std::optional<QString>& s) {
    if (s) {
        writeText(w, index, *s);
    } else {
        w.writeByte(index);
        w.writeByte(kTypeNone);
    }
}

// Records read from a box live as long as the box: millions of equal-sized objects. They are
// carved out of 2 MB blocks instead of one heap allocation each, which saves the allocator's
// per-object overhead and, with huge pages where the platform offers them, most of the page
// faults of a large box's first opening. A block is freed when its last record is gone;
// records may be released on any thread.
constexpr std::size_t kBlockSize = std::size_t{2} << 20;
constexpr std::size_t kBlockHeaderSize = 64;

struct BlockHeader {
    std::atomic<std::size_t> refs{1};
};

void* mapBlock() {
#ifdef _WIN32
    void* p = _aligned_malloc(kBlockSize, kBlockSize);
    if (!p) throw std::bad_alloc();
    return p;
#else
    // Map twice the size and keep the aligned middle.
    void* raw = mmap(nullptr, 2 * kBlockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kBlockSize - 1) & ~(kBlockSize - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t end = start + 2 * kBlockSize;
    if (end > aligned + kBlockSize) munmap(reinterpret_cast<void*>(aligned + kBlockSize), end - aligned - kBlockSize);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef __linux__
    madvise(p, kBlockSize, MADV_HUGEPAGE);
#endif
    return p;
#endif
}

void unmapBlock(void* p) {
#ifdef _WIN32
    _aligned_free(p);
#else
    munmap(p, kBlockSize);
#endif
}

void releaseBlock(BlockHeader* h) {
    if (h->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        h->~BlockHeader();
        unmapBlock(h);
    }
}

// The block that the decoding thread is filling; it holds one reference of its own.
struct CurrentBlock {
    BlockHeader* block = nullptr;
    std::size_t used = 0;
    ~CurrentBlock() {
        if (block) releaseBlock(block);
    }
};

void* blockAllocate(std::size_t size, std::size_t align) {
    thread_local CurrentBlock cur;
    std::size_t offset = (cur.used + align - 1) & ~(align - 1);
    if (!cur.block || offset + size > kBlockSize) {
        auto* h = new (mapBlock()) BlockHeader();
        if (cur.block) releaseBlock(cur.block);
        cur.block = h;
        offset = kBlockHeaderSize;
    }
    cur.block->refs.fetch_add(1, std::memory_order_relaxed);
    cur.used = offset + size;
    return reinterpret_cast<char*>(cur.block) + offset;
}

void blockRelease(void* p) {
    releaseBlock(reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uintptr_t>(p) & ~(kBlockSize - 1)));
}

template <class T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <class U>
    BlockAllocator(const BlockAllocator<U>&) {}
    T* allocate(std::size_t n) {
        static_assert(sizeof(T) <= kBlockSize - kBlockHeaderSize);
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));  // not used by shared_ptr
        return static_cast<T*>(blockAllocate(sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) {
        if (n != 1) {
            ::operator delete(p);
            return;
        }
        blockRelease(p);
    }
    template <class U>
    bool operator==(const BlockAllocator<U>&) const { return true; }
};

[[noreturn]] void wrongType(int index, const char* expected) {
    throw store::Error("Cannot read SurveyResponse: field " + std::to_string(index) + " (" +
                       kFieldNames[index] + ") must be " + expected + ".");
}

// What a field index held last: nothing yet, the none value, a text, or another value.
enum class Held : std::uint8_t { Missing, None, Text, Other };

}  // namespace

// Stored records repeat the same school, year group, sex, answer and name texts many times:
// equal texts share one QString instead of a buffer per record.
class SurveyResponseAdapter::TextCache {
public:
    // The text of a field: records usually come grouped by student, so the field's previous
    // text is checked first, then the shared table.
    const QString& get(std::uint8_t field, std::string_view utf8) {
        Last& last = m_last[field];
        if (last.text && last.utf8 == utf8) return *last.text;
        const QString& s = get(utf8);
        last.utf8.assign(utf8);
        last.text = &s;
        return s;
    }

private:
    const QString& get(std::string_view utf8) {
        if (auto it = m_map.find(utf8); it != m_map.end()) return it->second;
        if (!store::isValidUtf8(utf8)) throw store::Error(kMalformed);
        // Free texts could make the cache grow without end; start over past a generous size.
        if (m_map.size() >= kMaxEntries) {
            m_map.clear();
            for (Last& l : m_last) l.text = nullptr;
        }
        QString s = valuetext::fromUtf8(utf8);
        return m_map.emplace(std::string(utf8), std::move(s)).first->second;
    }

    struct Last {
        std::string utf8;
        const QString* text = nullptr;  // points into m_map (node-based: stays valid)
    };
    std::array<Last, kFieldCount> m_last;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static constexpr std::size_t kMaxEntries = 200000;
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_map;
};

SurveyResponseAdapter::SurveyResponseAdapter(int typeId)
    : m_typeId(typeId), m_texts(std::make_unique<TextCache>()) {}

SurveyResponseAdapter::~SurveyResponseAdapter() = default;

std::type_index SurveyResponseAdapter::recordType() const { return typeid(SurveyResponse); }

bool SurveyResponseAdapter::handles(const store::Record& r) const {
    return dynamic_cast<const SurveyResponse*>(&r) != nullptr;
}

void SurveyResponseAdapter::write(store::ByteWriter& w, const store::Record& rec) const {
    const auto& r = static_cast<const SurveyResponse&>(rec);
    w.writeByte(kFieldCount);
    writeText(w, 0, r.questionId);
    writeText(w, 1, r.answer);
    writeOptionalText(w, 2, r.school);
    writeOptionalText(w, 3, r.yearGroup);
    writeOptionalText(w, 4, r.firstName);
    writeOptionalText(w, 5, r.middleName);
    writeOptionalText(w, 6, r.lastName);
    writeOptionalText(w, 7, r.sex);
    w.writeByte(8);
    if (r.beesScore) {
        w.writeByte(kTypeInteger);
        w.writeDouble(static_cast<double>(*r.beesScore));
    } else {
        w.writeByte(kTypeNone);
    }
    w.writeByte(9);
    w.writeValue(store::Value(r.responseTime));
    writeText(w, 10, r.responseTimeType);
}

store::RecordPtr SurveyResponseAdapter::read(store::ByteReader& r) const {
    // Texts go straight into the record; what each index held last is noted and checked
    // once all pairs are read (a later pair with the same index replaces the earlier one).
    auto rec = std::allocate_shared<SurveyResponse>(BlockAllocator<SurveyResponse>());
    QString* const required[kFieldCount] = {&rec->questionId, &rec->answer, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, &rec->responseTimeType};
    std::optional<QString>* const optional[kFieldCount] = {
        nullptr, nullptr, &rec->school, &rec->yearGroup, &rec->firstName, &rec->middleName,
        &rec->lastName, &rec->sex, nullptr, nullptr, nullptr};
    std::array<Held, kFieldCount> held{};
    store::Value bees;
    store::Value time;

    const std::uint8_t n = r.readByte();
    for (int i = 0; i < n; ++i) {
        const std::uint8_t index = r.readByte();
        const std::uint8_t type = r.readByte();
        const bool kept = index < kFieldCount;  // other indices are read past, not kept
        if (type == kTypeText) {
            // Validated on first sight only: a cached text has the very same bytes.
            const std::uint32_t size = r.readUint32();
            const std::string_view utf8 = r.readBytes(size);
            if (!kept) {
                if (!store::isValidUtf8(utf8)) throw store::Error(kMalformed);
                continue;
            }
            held[index] = Held::Text;
            const QString& text = m_texts->get(index, utf8);
            if (required[index]) *required[index] = text;
            if (optional[index]) *optional[index] = text;
        } else {
            store::Value v = r.readValue(type);
            if (!kept) continue;
            held[index] = v.isNone() ? Held::None : Held::Other;
            if (index == 8) bees = std::move(v);
            if (index == 9) time = std::move(v);
        }
    }

    for (int i = 0; i < kFieldCount; ++i) {
        if (required[i] && held[i] != Held::Text) wrongType(i, "a text");
        if (optional[i] && held[i] != Held::Text) {
            if (held[i] == Held::Other) wrongType(i, "a text or absent");
            optional[i]->reset();
        }
    }
    if (held[8] == Held::Text || (held[8] == Held::Other && !bees.ifInteger())) {
        wrongType(8, "an integer or absent");
    }
    if (held[8] == Held::Other) rec->beesScore = *bees.ifInteger();
    if (held[9] != Held::Other || time.kind() != store::Kind::DateTime) {
        wrongType(9, "a date and time");
    }
    rec->responseTime = time.asDateTime();
    return rec;
}
