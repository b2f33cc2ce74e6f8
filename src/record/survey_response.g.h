#pragma once
// The store encoding of SurveyResponse: a field-index map (count byte, then per field its
// index byte and a tagged store value). Registered under type id 1, type byte 33.

#include <cstddef>
#include <functional>
#include <memory>

#include "record/survey_response.h"
#include "store/record_codec.h"

class SurveyResponseAdapter final : public store::TypeAdapter {
public:
    explicit SurveyResponseAdapter(int typeId = 1);
    ~SurveyResponseAdapter() override;

    int typeId() const override { return m_typeId; }
    std::type_index recordType() const override;
    bool handles(const store::Record& r) const override;
    // Writes all eleven fields; an absent field as its index and the none tag.
    void write(store::ByteWriter& w, const store::Record& r) const override;
    // Reads the pairs into a map by field index (a repeated index replaces the earlier value)
    // and builds the record. Throws store::Error when field 0, 1 or 10 is not a text, field 9
    // not a date and time, field 8 neither an integer nor absent, or fields 2 to 7 neither
    // text nor absent. Equal texts of the records read share one QString buffer.
    store::RecordPtr read(store::ByteReader& r) const override;
    // Boxes of survey responses open by checking each record, and read it at first use.
    bool checksCheaply() const override { return true; }
    void check(store::ByteReader& r) const override;

    // Adapters are equal when their type ids are; the hash is that of the type id.
    friend bool operator==(const SurveyResponseAdapter& a, const SurveyResponseAdapter& b) {
        return a.m_typeId == b.m_typeId;
    }
    std::size_t hash() const { return std::hash<int>{}(m_typeId); }

private:
    class TextCache;
    int m_typeId;
    std::unique_ptr<TextCache> m_texts;
};
