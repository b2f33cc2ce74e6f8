#include "record/survey_response.g.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "record/value_text.h"
#include "store/frame_format.h"
#include "store/large_memory.h"
#include "store/utf8.h"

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
    w.writeByte(static_cast<std::uint8_t>(kSurveyFieldCount));
    for (const SurveyFieldInfo& f : kSurveyFields) {
        w.writeByte(static_cast<std::uint8_t>(f.field));
        switch (f.kind) {
            case FieldKind::Text:
            case FieldKind::OptionalText:
                // The pooled UTF-8 bytes, copied as they are.
                if (const PooledText* e = r.entry(f.field)) {
                    w.writeByte(kTypeText);
                    w.writeUint32(static_cast<std::uint32_t>(e->utf8.size()));
                    w.writeBytes(e->utf8.data(), e->utf8.size());
                } else {
                    w.writeByte(kTypeNone);
                }
                break;
            case FieldKind::Integer:
                if (const auto bees = r.beesScore()) {
                    w.writeByte(kTypeInteger);
                    w.writeDouble(static_cast<double>(*bees));
                } else {
                    w.writeByte(kTypeNone);
                }
                break;
            case FieldKind::DateTime:
                w.writeValue(store::Value(r.responseTime()));
                break;
        }
    }
}

store::RecordPtr SurveyResponseAdapter::read(store::ByteReader& r) const {
    // What each index held last is noted and checked once all pairs are read (a later pair
    // with the same index replaces the earlier one).
    TextInterner& texts = m_texts->texts;
    texts.startRecord();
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
                if (!store::isValidUtf8(utf8)) throw store::Error(kMalformed);
                if (kept) held[index] = Held::Text;
                continue;
            }
            const auto slot = static_cast<std::size_t>(kTextSlot[index]);
            const std::uint32_t text = texts.internChecked(slot, utf8);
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
    // Records read from a box live as long as the box: carved out of shared blocks.
    return std::allocate_shared<SurveyResponse>(store::BlockAllocator<SurveyResponse>(),
                                                texts.pool(), parts);
}
