// The set the import checks duplicates against: a response is found only when all eleven
// stored fields are equal.
#include "datasets/response_fingerprints.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "dataset_test_support.h"

namespace {

SurveyResponsePtr base() { return dataset_test::makeRow(dataset_test::answerRow("7", "A lot", 2)); }

using Change = std::function<void(SurveyResponseFields&)>;

// One change of each stored field (and of a text's absence) from base().
std::vector<std::pair<const char*, Change>> fieldChanges() {
    return {
        {"questionId", [](SurveyResponseFields& r) { r.questionId = "07"; }},
        {"answer", [](SurveyResponseFields& r) { r.answer = "A lot "; }},
        {"school", [](SurveyResponseFields& r) { r.school = "Oak School"; }},
        {"school missing, not empty", [](SurveyResponseFields& r) { r.school.reset(); }},
        {"yearGroup", [](SurveyResponseFields& r) { r.yearGroup = "8"; }},
        {"firstName", [](SurveyResponseFields& r) { r.firstName = "ann"; }},
        {"middleName empty, not missing",
         [](SurveyResponseFields& r) { r.middleName = QString(""); }},
        {"lastName", [](SurveyResponseFields& r) { r.lastName = "Lea"; }},
        {"sex", [](SurveyResponseFields& r) { r.sex = "Male"; }},
        {"beesScore", [](SurveyResponseFields& r) { r.beesScore = 3; }},
        {"beesScore missing", [](SurveyResponseFields& r) { r.beesScore.reset(); }},
        {"responseTime", [](SurveyResponseFields& r) { r.responseTime.microsSinceEpoch += 1; }},
        {"responseTime local, not UTC",
         [](SurveyResponseFields& r) { r.responseTime.isUtc = false; }},
        {"responseTimeType", [](SurveyResponseFields& r) { r.responseTimeType = "Started"; }},
    };
}

TEST(ResponseFingerprints, EveryStoredFieldCounts) {
    const auto changes = fieldChanges();
    ResponseFingerprints set;
    const SurveyResponsePtr stored = base();
    ASSERT_TRUE(set.insert(stored, responseHash(*stored)));
    const SurveyResponse copy = *base();
    EXPECT_TRUE(set.contains(copy, responseHash(copy)));
    EXPECT_FALSE(set.insert(base(), responseHash(copy)));
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        SurveyResponseFields fields = base()->fields();
        change(fields);
        const SurveyResponse other(fields);
        EXPECT_FALSE(sameResponse(other, *stored));
        EXPECT_FALSE(set.contains(other, responseHash(other)));
        // Even under the same hash the fields decide: no row is lost to a collision.
        EXPECT_FALSE(set.contains(other, responseHash(*stored)));
    }
    EXPECT_EQ(set.size(), 1u);
}

TEST(ResponseFingerprints, TheImportsHashOfPartsIsTheRecordsHash) {
    // The import hashes a row from what it interned; a stored record is hashed from its
    // pool. They must agree, or a row stored before would be stored again.
    TextInterner texts;
    struct Row {
        std::vector<std::string> texts;  // per text slot; "-" for absent
        std::optional<std::int64_t> bees;
        store::DateTime time;
    };
    const std::vector<Row> rows = {
        {{"1", "A lot", "Oak", "7", "Ann", "", "Lee", "Female", "Submitted"}, 3, {5'000, true}},
        {{"1", "A lot", "Oak", "7", "Ann", "-", "Lee", "Female", "Submitted"}, 3, {5'000, true}},
        {{"2", "A lot", "-", "-", "-", "-", "-", "-", "Submitted"}, std::nullopt, {-7, false}},
        {{"2", "Ünïcode", "Oak", "7", "Ann", "B", "Lee", "Male", "Started"}, -4, {0, false}},
    };
    std::set<std::uint64_t> hashes;
    for (const Row& row : rows) {
        ASSERT_EQ(row.texts.size(), kTextSlotCount);
        SurveyResponse::Parts parts;
        parts.beesScore = row.bees;
        parts.responseTime = row.time;
        texts.startRecord();
        for (std::size_t slot = 0; slot < kTextSlotCount; ++slot)
            parts.texts[slot] = row.texts[slot] == "-" ? SurveyResponse::kAbsent
                                                       : texts.intern(slot, row.texts[slot]);
        const SurveyResponse record(texts.pool(), parts);
        EXPECT_EQ(responseHash(parts, texts), responseHash(record));
        hashes.insert(responseHash(record));
    }
    EXPECT_EQ(hashes.size(), rows.size());
}

TEST(ResponseFingerprints, HoldsEveryResponseAsItGrowsAndFromABoxOnce) {
    // Hashes collide in runs of eight, so the probing is exercised as well; within a run some
    // differ in their high half and some do not.
    const auto hashOf = [](int i) {
        return std::uint64_t(i % 3) << 32 | static_cast<std::uint64_t>(i / 8);
    };
    ResponseFingerprints set;
    // Room made for fewer than come: the set grows past it.
    set.reserve(1000);
    std::vector<store::Value> values;
    for (int i = 0; i < 5000; ++i) {
        SurveyResponseFields fields = base()->fields();
        fields.questionId = QString::number(i);
        auto r = std::make_shared<const SurveyResponse>(fields);
        ASSERT_TRUE(set.insert(r, hashOf(i)));
        values.emplace_back(store::RecordPtr(r));
        values.emplace_back(
            store::RecordPtr(std::make_shared<SurveyResponse>(*r)));  // stored twice
    }
    EXPECT_EQ(set.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        SurveyResponseFields fields = base()->fields();
        fields.questionId = QString::number(i);
        const SurveyResponse probe(fields);
        set.prefetch(hashOf(i));
        ASSERT_TRUE(set.contains(probe, hashOf(i))) << i;
        ASSERT_FALSE(set.insert(std::make_shared<const SurveyResponse>(fields), hashOf(i))) << i;
    }
    const ResponseFingerprints fromBox = ResponseFingerprints::fromValues(values);
    EXPECT_EQ(fromBox.size(), 5000u);
    EXPECT_THROW(ResponseFingerprints::fromValues({store::Value(1.0)}), std::runtime_error);
}

// The parts the import would make of a response, its texts interned in `texts`.
SurveyResponse::Parts partsOf(const SurveyResponseFields& fields, TextInterner& texts) {
    const SurveyResponse record(fields);
    SurveyResponse::Parts parts;
    parts.responseTime = record.responseTime();
    parts.beesScore = record.beesScore();
    texts.startRecord();
    for (const SurveyFieldInfo& f : kSurveyFields) {
        if (!isTextField(f.kind)) continue;
        const auto slot = static_cast<std::size_t>(kTextSlot[fieldIndex(f.field)]);
        const PooledText* text = record.entry(f.field);
        parts.texts[slot] = text ? texts.intern(slot, text->utf8) : SurveyResponse::kAbsent;
    }
    return parts;
}

TEST(ResponseFingerprints, PartsAreFoundAndAddedAsTheRecordsTheyMake) {
    // An import finds a repeat by its parts, without making its record: what it finds must
    // be what the record would find, and a record is made only for a response added.
    ResponseFingerprints set;
    const SurveyResponsePtr stored = base();
    ASSERT_TRUE(set.insert(stored, responseHash(*stored)));
    TextInterner texts;
    int made = 0;
    auto insertParts = [&](const SurveyResponse::Parts& parts, std::uint64_t hash) {
        return set.insertParts(texts.pool(), parts, hash, [&] {
            ++made;
            return std::make_shared<const SurveyResponse>(texts.pool(), parts);
        });
    };
    const SurveyResponse::Parts same = partsOf(base()->fields(), texts);
    const std::uint64_t sameHash = responseHash(same, texts);
    EXPECT_EQ(sameHash, responseHash(*stored));
    EXPECT_TRUE(sameResponse(*stored, texts.pool(), same));
    EXPECT_TRUE(set.containsParts(texts.pool(), same, sameHash));
    EXPECT_FALSE(insertParts(same, sameHash));
    EXPECT_EQ(made, 0);
    for (const auto& [name, change] : fieldChanges()) {
        SCOPED_TRACE(name);
        SurveyResponseFields fields = base()->fields();
        change(fields);
        const SurveyResponse::Parts parts = partsOf(fields, texts);
        const SurveyResponse record(texts.pool(), parts);
        EXPECT_FALSE(sameResponse(*stored, texts.pool(), parts));
        EXPECT_EQ(sameResponse(*stored, texts.pool(), parts), sameResponse(*stored, record));
        // Even under the stored response's hash the fields decide.
        EXPECT_FALSE(set.containsParts(texts.pool(), parts, sameHash));
        const int before = made;
        EXPECT_TRUE(insertParts(parts, responseHash(record)));
        EXPECT_EQ(made, before + 1);
        EXPECT_TRUE(set.contains(record, responseHash(record)));
        EXPECT_TRUE(set.containsParts(texts.pool(), parts, responseHash(record)));
        EXPECT_FALSE(insertParts(parts, responseHash(record)));
        EXPECT_EQ(made, before + 1);
    }
    EXPECT_EQ(set.size(), 1 + fieldChanges().size());
}

}  // namespace
