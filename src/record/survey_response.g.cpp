#include "record/survey_response.g.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/endian.h"
#include "base/large_memory.h"
#include "base/small_bytes.h"
#include "base/utf8.h"
#include "record/value_text.h"
#include "store/type_bytes.h"

namespace {

using store::frame::kTypeInteger;
using store::frame::kTypeNone;
using store::frame::kTypeText;
constexpr const char* kMalformed = "Malformed UTF-8 in a stored text.";

[[noreturn]] void wrongType(std::size_t index, const char* expected) {
    throw store::Error("Cannot read SurveyResponse: field " + std::to_string(index) + " (" +
                       kSurveyFields[index].name + ") must be " + expected + ".");
}

// What a field index held last: nothing yet, the none value, a text, or another value.
enum class Held : std::uint8_t { Missing, None, Text, Other };

}  // namespace

// Stored records repeat the same school, year group, sex, answer and name texts many times:
// the records read share one pool of them.
class SurveyResponseAdapter::TextCache {
public:
    // Past a generous size a new pool starts, so that free texts of records long gone are
    // not kept for the life of the adapter.
    TextInterner texts{200'000};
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
    // The size first, then every byte in place: the buffer grows once per record. Each
    // text's pooled entry is looked up once, for both. Unrolled: each field's kind is a
    // constant in its own code.
    std::array<const PooledText*, kSurveyFieldCount> entries{};
    // Each field's index and type byte are counted here, its data below.
    std::size_t size = 1 + 2 * kSurveyFieldCount;
    forEachSurveyField([&]<std::size_t I>() {
        constexpr SurveyFieldInfo f = kSurveyFields[I];
        if constexpr (isTextField(f.kind)) {
            entries[I] = r.entry(f.field);
            if (entries[I]) size += 4 + entries[I]->utf8.size();
        } else if constexpr (f.kind == FieldKind::Integer) {
            if (r.beesScore()) size += 8;
        } else {
            size += store::kDateTimeBytes - 1;  // its type byte is counted above
        }
    });
    std::uint8_t* p = w.extend(size);
    *p++ = static_cast<std::uint8_t>(kSurveyFieldCount);
    forEachSurveyField([&]<std::size_t I>() {
        constexpr SurveyFieldInfo f = kSurveyFields[I];
        *p++ = static_cast<std::uint8_t>(f.field);
        if constexpr (isTextField(f.kind)) {
            // The pooled UTF-8 bytes, copied as they are.
            if (const PooledText* e = entries[I]) {
                *p++ = kTypeText;
                base::storeLe32(p, static_cast<std::uint32_t>(e->utf8.size()));
                p = reinterpret_cast<std::uint8_t*>(base::copySmall(
                    reinterpret_cast<char*>(p + 4), e->utf8.data(), e->utf8.size()));
            } else {
                *p++ = kTypeNone;
            }
        } else if constexpr (f.kind == FieldKind::Integer) {
            if (const auto bees = r.beesScore()) {
                *p++ = kTypeInteger;
                p = store::putDouble(p, static_cast<double>(*bees));
            } else {
                *p++ = kTypeNone;
            }
        } else {
            p = store::putDateTime(p, r.responseTime());
        }
    });
}

namespace {

// Reads the pairs of one record and checks them; `keepText(slot, utf8)` keeps a text of the
// record and returns its index, or TextInterner::kInvalid for bytes that are not UTF-8.
template <class KeepText>
SurveyResponse::Parts readParts(store::ByteReader& r, KeepText&& keepText) {
    // What each index held last is noted and checked once all pairs are read (a later pair
    // with the same index replaces the earlier one).
    SurveyResponse::Parts parts;
    std::array<Held, kSurveyFieldCount> held{};
    store::Value bees;
    store::Value time;

    const std::uint8_t n = r.readByte();
    for (int i = 0; i < n; ++i) {
        const std::uint8_t index = r.readByte();
        const std::uint8_t type = r.readByte();
        const bool kept = index < kSurveyFieldCount;  // other indices are read past, not kept
        if (type == kTypeText) {
            const std::uint32_t size = r.readUint32();
            const std::string_view utf8 = r.readBytes(size);
            if (!kept || kTextSlot[index] < 0) {
                if (!base::isValidUtf8(utf8)) throw store::Error(kMalformed);
                if (kept) held[index] = Held::Text;
                continue;
            }
            const auto slot = static_cast<std::size_t>(kTextSlot[index]);
            const std::uint32_t text = keepText(slot, utf8);
            if (text == TextInterner::kInvalid) throw store::Error(kMalformed);
            held[index] = Held::Text;
            parts.texts[slot] = text;
        } else {
            store::Value v = r.readValue(type);
            if (!kept) continue;
            held[index] = v.isNone() ? Held::None : Held::Other;
            if (index == fieldIndex(SurveyField::BeesScore)) bees = std::move(v);
            if (index == fieldIndex(SurveyField::ResponseTime)) time = std::move(v);
        }
    }

    for (std::size_t i = 0; i < kSurveyFieldCount; ++i) {
        const SurveyFieldInfo& f = kSurveyFields[i];
        switch (f.kind) {
            case FieldKind::Text:
                if (held[i] != Held::Text) wrongType(i, "a text");
                break;
            case FieldKind::OptionalText:
                if (held[i] == Held::Other) wrongType(i, "a text or absent");
                if (held[i] != Held::Text) {
                    parts.texts[static_cast<std::size_t>(kTextSlot[i])] = SurveyResponse::kAbsent;
                }
                break;
            case FieldKind::Integer:
                if (held[i] == Held::Text || (held[i] == Held::Other && !bees.ifInteger())) {
                    wrongType(i, "an integer or absent");
                }
                if (held[i] == Held::Other) parts.beesScore = *bees.ifInteger();
                break;
            case FieldKind::DateTime:
                if (held[i] != Held::Other || time.kind() != store::Kind::DateTime) {
                    wrongType(i, "a date and time");
                }
                parts.responseTime = time.asDateTime();
                break;
        }
    }
    return parts;
}

}  // namespace

namespace {

// One field of a record in the layout write() makes, at `p`, which it moves past the field
// into `parts`; false for anything else. `keepText(slot, p, size)` keeps a text and returns
// its index, or TextInterner::kInvalid to give up. A template per field, so that each field's
// branches are predicted on their own.
template <std::size_t I, class KeepText>
bool writtenField(const std::uint8_t*& p, const std::uint8_t* end, SurveyResponse::Parts& parts,
                  KeepText& keepText) {
    constexpr FieldKind kind = kSurveyFields[I].kind;
    if (end - p < 2 || p[0] != I) return false;
    const std::uint8_t type = p[1];
    p += 2;
    if constexpr (kind == FieldKind::OptionalText) {
        if (type == kTypeNone) {
            parts.texts[kTextSlot[I]] = SurveyResponse::kAbsent;
            return true;
        }
    }
    if constexpr (kind == FieldKind::Integer) {
        if (type == kTypeNone) return true;
    }
    if constexpr (kind == FieldKind::Text || kind == FieldKind::OptionalText) {
        if (type != kTypeText || end - p < 4) return false;
        const std::uint32_t size = base::loadLe32(p);
        p += 4;
        if (static_cast<std::size_t>(end - p) < size) return false;
        const std::uint32_t text = keepText(static_cast<std::size_t>(kTextSlot[I]), p, size);
        if (text == TextInterner::kInvalid) return false;
        parts.texts[kTextSlot[I]] = text;
        p += size;
        return true;
    } else {
        constexpr bool time = kind == FieldKind::DateTime;
        if (type != (time ? store::frame::kTypeDateTime : kTypeInteger)) return false;
        if (end - p < (time ? 9 : 8)) return false;
        const double d = std::bit_cast<double>(base::loadLe64(p));
        // Whole numbers, and times, are read as integers; anything near the limits goes the
        // full way, which says what is wrong.
        constexpr double limit = time ? 9e15 : 9e18;
        if (!(d > -limit && d < limit)) return false;
        if constexpr (time) {
            parts.responseTime = store::DateTime{static_cast<std::int64_t>(d) * 1000, p[8] != 0};
        } else {
            parts.beesScore = static_cast<std::int64_t>(d);
        }
        p += time ? 9 : 8;
        return true;
    }
}

// Reads a record in exactly the layout write() makes (each field once, in order, of its
// written type, numbers well in range) into `parts`, and returns its size: such a record
// reads without error. 0 for anything else, which the full reading then reads and checks.
template <class KeepText>
std::size_t readWrittenLayout(std::string_view bytes, SurveyResponse::Parts& parts,
                              KeepText&& keepText) {
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto* const end = begin + bytes.size();
    const std::uint8_t* p = begin;
    if (p == end || *p++ != kSurveyFieldCount) return 0;
    const bool written = [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (writtenField<I>(p, end, parts, keepText) && ...);
    }
    (std::make_index_sequence<kSurveyFieldCount>{});
    return written ? static_cast<std::size_t>(p - begin) : 0;
}

// The bytes of a reader from its position on, without moving it.
std::string_view restOf(const store::ByteReader& r) {
    store::ByteReader probe = r;
    return probe.readBytes(probe.remaining());
}

}  // namespace

store::RecordPtr SurveyResponseAdapter::read(store::ByteReader& r) const {
    TextInterner& texts = m_texts->texts;
    texts.startRecord();
    SurveyResponse::Parts parts;
    const auto intern = [&texts](std::size_t slot, const std::uint8_t* p, std::size_t size) {
        return texts.internChecked(slot, {reinterpret_cast<const char*>(p), size});
    };
    if (const std::size_t size = readWrittenLayout(restOf(r), parts, intern)) {
        (void)r.readBytes(size);
    } else {
        parts = readParts(r, [&intern](std::size_t slot, std::string_view utf8) {
            return intern(slot, reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
        });
    }
    // Records read from a box live as long as the box: carved out of shared blocks.
    return std::allocate_shared<SurveyResponse>(base::BlockAllocator<SurveyResponse>(),
                                                texts.pool(), parts);
}

void SurveyResponseAdapter::check(store::ByteReader& r) const {
    // Only whether the texts are plain ASCII is noted on the quick way: the high bits of all
    // their bytes, or-ed together. Any other text goes the full way.
    const std::string_view rest = restOf(r);
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(rest.data());
    std::uint64_t high = 0;
    const auto noteText = [begin, &high](std::size_t, const std::uint8_t* p, std::size_t size) {
        const auto word = [](const std::uint8_t* at) {
            std::uint64_t w;
            std::memcpy(&w, at, 8);
            return w;
        };
        if (size >= 8) {
            for (std::size_t i = 0; i + 8 <= size; i += 8) high |= word(p + i);
            high |= word(p + size - 8);
        } else if (size > 0 && static_cast<std::size_t>(p - begin) + size >= 8) {
            // The eight bytes that end with the text, with those before it masked off.
            high |= word(p + size - 8) & (~std::uint64_t{0} << (8 * (8 - size)));
        } else {
            for (std::size_t i = 0; i < size; ++i) high |= p[i];
        }
        return std::uint32_t{0};
    };
    SurveyResponse::Parts parts;
    const std::size_t size = readWrittenLayout(rest, parts, noteText);
    if (size && (high & 0x8080808080808080ULL) == 0) {
        (void)r.readBytes(size);
        return;
    }
    (void)readParts(r, [](std::size_t, std::string_view utf8) {
        return base::isValidUtf8(utf8) ? 0u : TextInterner::kInvalid;
    });
}
