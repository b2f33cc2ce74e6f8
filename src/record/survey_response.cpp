#include "record/survey_response.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "base/small_bytes.h"
#include "base/utf8.h"
#include "csv/csv.h"
#include "record/value_text.h"

std::uint64_t textHash(std::string_view utf8) { return std::hash<std::string_view>{}(utf8); }

// ---- TextPool -----------------------------------------------------------------------------

TextPool::~TextPool() {
    for (std::uint32_t i = 0; i < m_size; ++i)
        m_blocks[i / kBlockEntries][i % kBlockEntries].~PooledText();
    for (PooledText* block : m_blocks) {
        if (block) ::operator delete(block);
    }
}

std::uint32_t TextPool::add(std::string_view utf8, QString text, std::uint64_t hash) {
    const std::uint32_t i = m_size;
    PooledText*& block = m_blocks[i / kBlockEntries];
    // Raw memory: the pages of a block's unused end are never touched.
    if (!block)
        block = static_cast<PooledText*>(::operator new(sizeof(PooledText) * kBlockEntries));
    new (block + i % kBlockEntries)
        PooledText{std::string(utf8), std::move(text), hash, csv::needsQuotes(utf8)};
    ++m_size;
    return i;
}

// ---- TextInterner -------------------------------------------------------------------------

TextInterner::TextInterner(std::uint32_t maxEntries)
    : m_maxEntries(std::min(maxEntries, TextPool::kCapacity - std::uint32_t{kTextSlotCount})) {
    newPool();
}

TextInterner::~TextInterner() = default;

void TextInterner::newPool() {
    m_pool = PoolRef(new TextPool);
    m_slots.assign(64, kInvalid);
    m_last.fill(kInvalid);
    for (auto& recent : m_recent) recent.fill(kInvalid);
}

void TextInterner::startRecord() {
    if (m_pool->size() >= m_maxEntries) newPool();
}

std::uint32_t TextInterner::find(std::string_view utf8, std::uint64_t hash, std::size_t& at) const {
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t index = m_slots[i];
        if (index == kInvalid) {
            at = i;
            return kInvalid;
        }
        const PooledText& e = m_pool->at(index);
        if (e.hash == hash && base::sameBytes(e.utf8, utf8)) return index;
    }
}

void TextInterner::grow() {
    std::vector<std::uint32_t> table(m_slots.size() * 2, kInvalid);
    const std::size_t mask = table.size() - 1;
    for (std::uint32_t index : m_slots) {
        if (index == kInvalid) continue;
        std::size_t i = m_pool->at(index).hash & mask;
        while (table[i] != kInvalid) i = (i + 1) & mask;
        table[i] = index;
    }
    m_slots = std::move(table);
}

std::uint32_t TextInterner::add(std::string_view utf8, QString text, std::uint64_t hash,
                                std::size_t at) {
    // The pool is not shared yet with another thread's writes: only this thread adds.
    auto* pool = const_cast<TextPool*>(m_pool.get());
    const std::uint32_t index = pool->add(utf8, std::move(text), hash);
    m_slots[at] = index;
    if (std::size_t{pool->size()} * 2 > m_slots.size()) grow();
    return index;
}

std::uint32_t TextInterner::internChecked(std::size_t slot, std::string_view utf8) {
    return lookUp(slot, utf8, true, nullptr);
}

std::uint32_t TextInterner::intern(std::size_t slot, const QString& text) {
    std::string utf8;
    valuetext::appendUtf8(text, utf8);
    return lookUp(slot, utf8, false, &text);
}

std::uint32_t TextInterner::findOrAdd(std::size_t slot, std::string_view utf8, bool check,
                                      const QString* text) {
    std::uint32_t& recent = m_recent[slot][recentPlace(utf8)];
    std::uint32_t index = recent;
    if (index == kInvalid || !base::sameBytes(m_pool->at(index).utf8, utf8)) {
        const std::uint64_t hash = textHash(utf8);
        std::size_t at = 0;
        index = find(utf8, hash, at);
        if (index == kInvalid) {
            // A text seen before has the very same bytes: only new ones are checked.
            if (check && !base::isValidUtf8(utf8)) return kInvalid;
            index = add(utf8, text ? *text : valuetext::fromUtf8(utf8), hash, at);
        }
        recent = index;
    }
    const PooledText& e = m_pool->at(index);
    m_lastText[slot] = e.utf8;
    m_lastHash[slot] = e.hash;
    return m_last[slot] = index;
}

// ---- SurveyResponse -----------------------------------------------------------------------

namespace {

// Records made one by one (screens' edits, tests, benchmarks) share one interner; past a
// generous size it starts a new pool, and the old one goes with its last record.
struct LooseTexts {
    std::mutex mutex;
    TextInterner interner{200'000};
};

LooseTexts& looseTexts() {
    static auto* texts = new LooseTexts;  // never destroyed: records may outlive statics
    return *texts;
}

const QString& nullText() {
    static const QString null;
    return null;
}

}  // namespace

SurveyResponse::SurveyResponse(const TextPool& pool, const Parts& parts)
    : m_pool(&pool),
      m_time(parts.responseTime.microsSinceEpoch),
      m_bees(parts.beesScore.value_or(0)),
      m_timeIsUtc(parts.responseTime.isUtc),
      m_hasBees(parts.beesScore.has_value()) {
    for (std::size_t slot = 0; slot < kTextSlotCount; ++slot) setTextIndex(slot, parts.texts[slot]);
}

SurveyResponse::SurveyResponse(const SurveyResponseFields& f)
    : m_time(f.responseTime.microsSinceEpoch),
      m_bees(f.beesScore.value_or(0)),
      m_timeIsUtc(f.responseTime.isUtc),
      m_hasBees(f.beesScore.has_value()) {
    const QString* required[kSurveyFieldCount] = {&f.questionId, &f.answer};
    required[fieldIndex(SurveyField::ResponseTimeType)] = &f.responseTimeType;
    const std::optional<QString>* optional[kSurveyFieldCount] = {};
    optional[fieldIndex(SurveyField::School)] = &f.school;
    optional[fieldIndex(SurveyField::YearGroup)] = &f.yearGroup;
    optional[fieldIndex(SurveyField::FirstName)] = &f.firstName;
    optional[fieldIndex(SurveyField::MiddleName)] = &f.middleName;
    optional[fieldIndex(SurveyField::LastName)] = &f.lastName;
    optional[fieldIndex(SurveyField::Sex)] = &f.sex;

    LooseTexts& loose = looseTexts();
    const std::lock_guard lock(loose.mutex);
    loose.interner.startRecord();
    for (std::size_t i = 0; i < kSurveyFieldCount; ++i) {
        const int slot = kTextSlot[i];
        if (slot < 0) continue;
        const auto s = static_cast<std::size_t>(slot);
        const QString* text = required[i];
        if (!text && optional[i] && optional[i]->has_value()) text = &**optional[i];
        setTextIndex(s, text ? loose.interner.intern(s, *text) : kAbsent);
    }
    m_pool = PoolRef(&loose.interner.pool());
}

// Millions are held at once: keep the layout as small as it is.
static_assert(sizeof(SurveyResponse) <= 64);

const QString& SurveyResponse::textAt(SurveyField f) const {
    const PooledText* e = entry(f);
    return e ? e->text : nullText();
}

SurveyResponseFields SurveyResponse::fields() const {
    SurveyResponseFields f;
    f.questionId = questionId();
    f.answer = answer();
    f.school = school().toOptional();
    f.yearGroup = yearGroup().toOptional();
    f.firstName = firstName().toOptional();
    f.middleName = middleName().toOptional();
    f.lastName = lastName().toOptional();
    f.sex = sex().toOptional();
    f.beesScore = beesScore();
    f.responseTime = responseTime();
    f.responseTimeType = responseTimeType();
    return f;
}

// ---- Equality and hash ----------------------------------------------------------------------

namespace {

std::uint64_t mix(std::uint64_t h) {
    // The finaliser of splitmix64: every input bit reaches every output bit.
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBULL;
    return h ^ (h >> 31);
}

}  // namespace

namespace {

// The hash of a response's fields; `textHash(field)` gives the pooled hash of a text field,
// or null when it is absent. Each field's part is multiplied by a constant of its own and
// the products are summed: no multiplication waits for another. Equal hashes are confirmed
// by comparing the fields, so a rare collision costs only a comparison. The hash lives only
// in memory (the duplicate check), so its values are free to change.
template <class TextHash>
std::uint64_t hashOfFields(TextHash&& textHash, std::optional<std::int64_t> bees,
                           store::DateTime t) {
    // Present values differ from absent ones (0), also a present empty text.
    constexpr std::uint64_t kPresent = 0x9E3779B97F4A7C15ULL;
    auto part = [&]<std::size_t I>() -> std::uint64_t {
        constexpr SurveyFieldInfo f = kSurveyFields[I];
        if constexpr (isTextField(f.kind)) {
            const std::uint64_t* text = textHash(f.field);
            return text ? *text ^ kPresent : 0;
        } else if constexpr (f.kind == FieldKind::Integer) {
            return bees ? static_cast<std::uint64_t>(*bees) ^ kPresent : 0;
        } else {
            return static_cast<std::uint64_t>(t.microsSinceEpoch) * 2 + (t.isUtc ? 1 : 0);
        }
    };
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        // Odd, and different in every field, so that equal values in two fields do not cancel.
        return mix(((part.template operator()<I>() * (kPresent + 2 * I)) + ...));
    }
    (std::make_index_sequence<kSurveyFieldCount>{});
}

}  // namespace

std::uint64_t responseHash(const SurveyResponse& r) {
    return hashOfFields(
        [&r](SurveyField f) {
            const PooledText* e = r.entry(f);
            return e ? &e->hash : nullptr;
        },
        r.beesScore(), r.responseTime());
}

std::uint64_t responseHash(const SurveyResponse::Parts& parts, const TextInterner& texts) {
    return hashOfFields(
        [&](SurveyField f) {
            const auto slot = static_cast<std::size_t>(kTextSlot[fieldIndex(f)]);
            return parts.texts[slot] == SurveyResponse::kAbsent ? nullptr : &texts.lastHash(slot);
        },
        parts.beesScore, parts.responseTime);
}

namespace {

// Whether two texts are equal: the same pooled entry, or both absent, or equal bytes.
bool sameText(const PooledText* x, const PooledText* y) {
    if (x == y) return true;
    return x && y && x->hash == y->hash && x->utf8 == y->utf8;
}

}  // namespace

bool sameResponse(const SurveyResponse& a, const SurveyResponse& b) {
    if (a.responseTime() != b.responseTime() || a.beesScore() != b.beesScore()) return false;
    for (const SurveyFieldInfo& f : kSurveyFields) {
        if (isTextField(f.kind) && !sameText(a.entry(f.field), b.entry(f.field))) return false;
    }
    return true;
}

bool sameResponse(const SurveyResponse& a, const TextPool& pool, const SurveyResponse::Parts& b) {
    if (a.responseTime() != b.responseTime || a.beesScore() != b.beesScore) return false;
    for (const SurveyFieldInfo& f : kSurveyFields) {
        if (!isTextField(f.kind)) continue;
        const std::uint32_t index =
            b.texts[static_cast<std::size_t>(kTextSlot[fieldIndex(f.field)])];
        if (!sameText(a.entry(f.field),
                      index == SurveyResponse::kAbsent ? nullptr : &pool.at(index)))
            return false;
    }
    return true;
}
