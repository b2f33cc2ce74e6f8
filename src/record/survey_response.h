#pragma once
// One answered question of one student at one survey occasion: one imported CSV row.
//
// The eleven fields are listed once, in kSurveyFields: the store encoding, the import, the
// raw export and the raw card all walk that table. Adding a field is one entry there plus
// its accessor.
//
// A box holds millions of these, and they repeat the same few schools, year groups, answers
// and names. A record therefore keeps its texts as indices into a TextPool of interned
// texts (each with its UTF-8 bytes, its QString and its hash), the response time as one
// integer and the score as one number: about 72 bytes instead of eleven heap strings.

#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/small_bytes.h"
#include "store/value.h"

// ---- The fields ---------------------------------------------------------------------------

// In this order: the index of each field in the store encoding and its column in the import
// and in the raw export.
enum class SurveyField : std::uint8_t {
    QuestionId,
    Answer,
    School,
    YearGroup,
    FirstName,
    MiddleName,
    LastName,
    Sex,
    BeesScore,
    ResponseTime,
    ResponseTimeType,
};
inline constexpr std::size_t kSurveyFieldCount = 11;

enum class FieldKind : std::uint8_t {
    Text,          // always present
    OptionalText,  // a text or absent (an absent text differs from an empty one)
    Integer,       // a whole number or absent; stored as a double
    DateTime,      // always present
};

struct SurveyFieldInfo {
    SurveyField field;
    FieldKind kind;
    const char* name;       // as the store's error messages name it
    const char* csvColumn;  // the raw export's header
    const char* cardLabel;  // on the raw card; nullptr: not shown
    int cardLine;           // place on the raw card: 0 the title, 1.. the lines, -1 not shown
};

inline constexpr std::array<SurveyFieldInfo, kSurveyFieldCount> kSurveyFields = {{
    {SurveyField::QuestionId, FieldKind::Text, "questionId", "QuestionId", "Question ID", 0},
    {SurveyField::Answer, FieldKind::Text, "answer", "Answer", "Answer", 1},
    {SurveyField::School, FieldKind::OptionalText, "school", "School", "School", 3},
    {SurveyField::YearGroup, FieldKind::OptionalText, "yearGroup", "YearGroup", nullptr, -1},
    {SurveyField::FirstName, FieldKind::OptionalText, "firstName", "FirstName", "First Name", 4},
    {SurveyField::MiddleName, FieldKind::OptionalText, "middleName", "MiddleName", "Middle Name",
     5},
    {SurveyField::LastName, FieldKind::OptionalText, "lastName", "LastName", "Last Name", 6},
    {SurveyField::Sex, FieldKind::OptionalText, "sex", "Sex", "Sex", 7},
    {SurveyField::BeesScore, FieldKind::Integer, "beesScore", "BeesScore", "BEES Score", 8},
    {SurveyField::ResponseTime, FieldKind::DateTime, "responseTime", "ResponseTime",
     "Response Time", 2},
    {SurveyField::ResponseTimeType, FieldKind::Text, "responseTimeType", "ResponseTimeType",
     "Response Time Type", 9},
}};

constexpr std::size_t fieldIndex(SurveyField f) { return static_cast<std::size_t>(f); }
constexpr bool isTextField(FieldKind k) {
    return k == FieldKind::Text || k == FieldKind::OptionalText;
}

// Text fields take one slot each in a record, in field order.
inline constexpr std::size_t kTextSlotCount = [] {
    std::size_t n = 0;
    for (const SurveyFieldInfo& f : kSurveyFields) n += isTextField(f.kind) ? 1 : 0;
    return n;
}();
inline constexpr std::array<int, kSurveyFieldCount> kTextSlot = [] {
    std::array<int, kSurveyFieldCount> table{};
    int next = 0;
    for (std::size_t i = 0; i < kSurveyFieldCount; ++i)
        table[i] = isTextField(kSurveyFields[i].kind) ? next++ : -1;
    return table;
}();

// Calls each.template operator()<I>() for every field I (kSurveyFields[I]) in order, unrolled:
// each field's kind and text slot are constants in its own code.
template <class Each>
void forEachSurveyField(Each&& each) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (each.template operator()<I>(), ...); }
    (std::make_index_sequence<kSurveyFieldCount>{});
}

// ---- Interned texts -----------------------------------------------------------------------

struct PooledText {
    std::string utf8;
    QString text;
    std::uint64_t hash = 0;  // textHash(utf8)
    bool csvQuoted = false;  // as a CSV field it needs quotes (csv::needsQuotes)
};

std::uint64_t textHash(std::string_view utf8);

// Texts interned once and shared by the records that refer to them by index. Entries never
// move: a record handed to another thread reads entries that were complete before it was
// made, while the interning thread goes on adding. Kept alive by the records' references.
class TextPool {
public:
    static constexpr std::uint32_t kBlockEntries = 4096;
    static constexpr std::uint32_t kMaxBlocks = 1024;
    static constexpr std::uint32_t kCapacity = kBlockEntries * kMaxBlocks;

    TextPool() = default;
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;
    ~TextPool();

    const PooledText& at(std::uint32_t i) const {
        return m_blocks[i / kBlockEntries][i % kBlockEntries];
    }
    std::uint32_t size() const { return m_size; }

    void retain() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void release() const {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

private:
    friend class TextInterner;
    std::uint32_t add(std::string_view utf8, QString text, std::uint64_t hash);

    std::array<PooledText*, kMaxBlocks> m_blocks{};
    std::uint32_t m_size = 0;
    // On a line of its own: records made on another thread count their references while
    // the interning thread adds texts.
    alignas(64) mutable std::atomic<std::uint32_t> m_refs{0};
};

// A counted reference to a pool.
class PoolRef {
public:
    PoolRef() = default;
    explicit PoolRef(const TextPool* p) : m_p(p) {
        if (m_p) m_p->retain();
    }
    PoolRef(const PoolRef& o) : PoolRef(o.m_p) {}
    PoolRef(PoolRef&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    PoolRef& operator=(PoolRef o) noexcept {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~PoolRef() {
        if (m_p) m_p->release();
    }
    const TextPool* get() const { return m_p; }
    const TextPool& operator*() const { return *m_p; }
    const TextPool* operator->() const { return m_p; }

private:
    const TextPool* m_p = nullptr;
};

// Adds texts to a pool, each once. Used by one thread at a time. When the pool holds
// `maxEntries` texts, startRecord() begins a new one (the old one lives on with its records),
// so that a long-lived interner does not keep every text it ever saw.
class TextInterner {
public:
    static constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;

    explicit TextInterner(std::uint32_t maxEntries = TextPool::kCapacity - kTextSlotCount);
    ~TextInterner();
    TextInterner(const TextInterner&) = delete;
    TextInterner& operator=(const TextInterner&) = delete;

    // Before the texts of one record: all texts of a record are in one pool.
    void startRecord();
    // The index of these bytes, which must be valid UTF-8. `slot` is the record's text slot:
    // the slot's previous text is tried first (records come grouped by student).
    std::uint32_t intern(std::size_t slot, std::string_view utf8) {
        return lookUp(slot, utf8, false, nullptr);
    }
    // The same for bytes not yet checked: kInvalid when a new text is not valid UTF-8.
    std::uint32_t internChecked(std::size_t slot, std::string_view utf8);
    std::uint32_t intern(std::size_t slot, const QString& text);
    const TextPool& pool() const { return *m_pool; }
    // The hash of the text last interned for `slot`.
    const std::uint64_t& lastHash(std::size_t slot) const { return m_lastHash[slot]; }

private:
    // The slot's last text when these are its bytes, else kInvalid.
    std::uint32_t sameAsLast(std::size_t slot, std::string_view utf8) const {
        const std::uint32_t last = m_last[slot];
        return last != kInvalid && base::sameBytes(m_lastText[slot], utf8) ? last : kInvalid;
    }
    // The slot's last text, else findOrAdd(). Inline: most texts equal their slot's last
    // one, nine a row.
    std::uint32_t lookUp(std::size_t slot, std::string_view utf8, bool check, const QString* text) {
        const std::uint32_t last = sameAsLast(slot, utf8);
        return last != kInvalid ? last : findOrAdd(slot, utf8, check, text);
    }
    // The table's entry, else a new one (`text` when given, else made from the bytes;
    // kInvalid when `check` finds them no UTF-8); it becomes the slot's last text.
    std::uint32_t findOrAdd(std::size_t slot, std::string_view utf8, bool check,
                            const QString* text);
    std::uint32_t find(std::string_view utf8, std::uint64_t hash, std::size_t& at) const;
    std::uint32_t add(std::string_view utf8, QString text, std::uint64_t hash, std::size_t at);
    void grow();
    void newPool();
    // Where a text's index is kept among its slot's recent texts: from its length and its
    // first and last bytes, which tell apart the few texts a slot changes among.
    static std::size_t recentPlace(std::string_view utf8) {
        if (utf8.empty()) return 0;
        const std::uint32_t key =
            static_cast<unsigned char>(utf8.front()) |
            static_cast<std::uint32_t>(static_cast<unsigned char>(utf8.back())) << 8 |
            static_cast<std::uint32_t>(utf8.size()) << 16;
        return (key * 0x9E3779B1u) >> (32 - kRecentBits);
    }
    static constexpr int kRecentBits = 6;

    PoolRef m_pool;
    std::uint32_t m_maxEntries;
    std::vector<std::uint32_t> m_slots;  // open addressing into the pool, a power of two
    std::array<std::uint32_t, kTextSlotCount> m_last{};
    // The bytes and hashes of m_last's texts, read without going through the pool (entries
    // never move).
    std::array<std::string_view, kTextSlotCount> m_lastText{};
    std::array<std::uint64_t, kTextSlotCount> m_lastHash{};
    // Per slot, the indices of texts met lately (recentPlace): a slot that changes from row
    // to row among a few texts (answers, question numbers) finds them without hashing.
    std::array<std::array<std::uint32_t, std::size_t{1} << kRecentBits>, kTextSlotCount> m_recent;
};

// ---- The record ---------------------------------------------------------------------------

// An optional text of a record, without a copy: absent or a reference to the pool's QString.
class OptionalText {
public:
    OptionalText() = default;
    explicit OptionalText(const QString* s) : m_s(s) {}
    OptionalText(std::nullopt_t) {}
    // Views the optional; it must outlive this.
    OptionalText(const std::optional<QString>& s) : m_s(s ? &*s : nullptr) {}

    bool has_value() const { return m_s != nullptr; }
    explicit operator bool() const { return m_s != nullptr; }
    const QString& operator*() const { return *m_s; }
    const QString* operator->() const { return m_s; }
    QString value_or(const QString& fallback) const { return m_s ? *m_s : fallback; }
    std::optional<QString> toOptional() const {
        return m_s ? std::optional<QString>(*m_s) : std::nullopt;
    }

    friend bool operator==(OptionalText a, OptionalText b) {
        return a.m_s ? (b.m_s && *a.m_s == *b.m_s) : !b.m_s;
    }
    friend bool operator==(OptionalText a, std::nullopt_t) { return !a.m_s; }
    friend bool operator==(OptionalText a, const QString& b) { return a.m_s && *a.m_s == b; }

private:
    const QString* m_s = nullptr;
};

// The fields of a record as plain values: how a record is made outside the import and the
// store, and how one is changed (fields(), change, make a new record).
struct SurveyResponseFields {
    QString questionId;
    QString answer;
    std::optional<QString> school;
    std::optional<QString> yearGroup;
    std::optional<QString> firstName;
    std::optional<QString> middleName;
    std::optional<QString> lastName;
    std::optional<QString> sex;
    std::optional<std::int64_t> beesScore;
    store::DateTime responseTime;  // microseconds since the epoch, UTC or local
    QString responseTimeType;
};

class SurveyResponse final : public store::Record {
public:
    // The texts of a record as indices into one pool; kAbsent for an absent optional text.
    static constexpr std::uint32_t kAbsent = 0xFFFFFFFFu;
    struct Parts {
        std::array<std::uint32_t, kTextSlotCount> texts{};
        store::DateTime responseTime;
        std::optional<std::int64_t> beesScore;
    };

    // Interns the texts in a pool shared by records made this way (thread-safe).
    explicit SurveyResponse(const SurveyResponseFields& fields);
    // Every index of `parts` is an entry of `pool` (or kAbsent for an optional text).
    SurveyResponse(const TextPool& pool, const Parts& parts);

    const QString& questionId() const { return textAt(SurveyField::QuestionId); }
    const QString& answer() const { return textAt(SurveyField::Answer); }
    OptionalText school() const { return optionalAt(SurveyField::School); }
    OptionalText yearGroup() const { return optionalAt(SurveyField::YearGroup); }
    OptionalText firstName() const { return optionalAt(SurveyField::FirstName); }
    OptionalText middleName() const { return optionalAt(SurveyField::MiddleName); }
    OptionalText lastName() const { return optionalAt(SurveyField::LastName); }
    OptionalText sex() const { return optionalAt(SurveyField::Sex); }
    std::optional<std::int64_t> beesScore() const {
        return m_hasBees ? std::optional<std::int64_t>(m_bees) : std::nullopt;
    }
    store::DateTime responseTime() const { return {m_time, m_timeIsUtc}; }
    const QString& responseTimeType() const { return textAt(SurveyField::ResponseTimeType); }

    // A text field's pooled entry; nullptr when the (optional) text is absent.
    const PooledText* entry(SurveyField f) const {
        const std::uint32_t i = textIndex(static_cast<std::size_t>(kTextSlot[fieldIndex(f)]));
        return i == kPackedAbsent ? nullptr : &m_pool->at(i);
    }
    // A text field's text; a null QString when absent.
    const QString& textAt(SurveyField f) const;
    OptionalText optionalAt(SurveyField f) const {
        const PooledText* e = entry(f);
        return OptionalText(e ? &e->text : nullptr);
    }
    // A text field's UTF-8 bytes; empty when absent.
    std::string_view utf8(SurveyField f) const {
        const PooledText* e = entry(f);
        return e ? std::string_view(e->utf8) : std::string_view();
    }

    SurveyResponseFields fields() const;

private:
    // Text indices take three bytes each: a pool holds fewer than 2^24 texts.
    static constexpr std::uint32_t kPackedAbsent = 0xFFFFFFu;
    static_assert(TextPool::kCapacity < kPackedAbsent);
    std::uint32_t textIndex(std::size_t slot) const {
        const std::uint8_t* b = &m_texts[slot * 3];
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16;
    }
    void setTextIndex(std::size_t slot, std::uint32_t index) {
        if (index == kAbsent) index = kPackedAbsent;
        for (std::size_t k = 0; k < 3; ++k)
            m_texts[slot * 3 + k] = static_cast<std::uint8_t>(index >> (8 * k));
    }

    PoolRef m_pool;
    std::int64_t m_time = 0;
    std::int64_t m_bees = 0;
    std::array<std::uint8_t, 3 * kTextSlotCount> m_texts{};
    bool m_timeIsUtc = false;
    bool m_hasBees = false;
};

using SurveyResponsePtr = std::shared_ptr<const SurveyResponse>;

// A hash of the eleven stored fields; equal responses have equal hashes. Thread-safe.
std::uint64_t responseHash(const SurveyResponse& r);
// The same hash of the record about to be made of `parts`, whose texts are the ones `texts`
// interned last for their slots: without reading them from the pool again.
std::uint64_t responseHash(const SurveyResponse::Parts& parts, const TextInterner& texts);

// True when all eleven stored fields are equal (a missing text differs from an empty one).
bool sameResponse(const SurveyResponse& a, const SurveyResponse& b);
// The same against the response that `parts` would make, whose texts are entries of `pool`:
// without making it.
bool sameResponse(const SurveyResponse& a, const TextPool& pool, const SurveyResponse::Parts& b);
