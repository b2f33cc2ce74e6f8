// The import at the ends of its ranges: response times at the first and last instant it
// takes, bees scores at the ends of 64 bits. What it stores must open again after a restart.
#include <gtest/gtest.h>

#include <QFile>
#include <limits>

#include "dataset_test_support.h"
#include "raw_data.h"
#include "value_text.h"

namespace {

class ImportExtremesTest : public dataset_test::StoreTest {};

}  // namespace

TEST(ResponseTimeRange, InstantsWithinOneHundredMillionDaysOf1970Only) {
    const std::vector<std::pair<const char*, const char*>> accepted = {
        {"+275760-09-13T00:00:00Z", "+275760-09-13T00:00:00.000Z"},
        {"-271821-04-20T00:00:00Z", "-271821-04-20T00:00:00.000Z"},
        {"+275760-09-13T01:00:00+01:00", "+275760-09-13T00:00:00.000Z"},
    };
    for (const auto& [text, iso] : accepted) {
        const store::DateTime t = rawdata::parseResponseTime(text);
        EXPECT_EQ(valuetext::isoDateTime(t), iso) << text;
        EXPECT_EQ(rawdata::parseResponseTime(valuetext::isoDateTime(t)), t) << text;
    }
    // Beyond, and six-digit years that would overflow the microseconds.
    const char* rejected[] = {
        "+275760-09-13T00:00:00.001Z", "-271821-04-19T23:59:59.999999Z",
        "+275760-09-12T23:00:00-01:01", "275761-01-01",
        "999999-12-31T23:59:59Z",       "-999999-01-01",
        "+664876-02-29T23:59:59,5 -05:30",
    };
    for (const char* text : rejected) {
        try {
            rawdata::parseResponseTime(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid date format: ") + text);
        }
    }
}

TEST_F(ImportExtremesTest, ExtremeRowsAreStoredAndTheBoxOpensAfterARestart) {
    QFile f(QStringLiteral(KORVELA_FIXTURES "/import/extreme_values.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const rawdata::FileResult file = rawdata::processFileBytes(f.readAll());
    ASSERT_TRUE(file.error.isEmpty());
    ASSERT_EQ(file.failures.size(), 2u);
    EXPECT_EQ(file.failures[1].error,
              QStringLiteral("Invalid date format: +664876-02-29T23:59:59,5 -05:30"));

    std::vector<store::Value> values;
    for (const SurveyResponsePtr& r : file.records) values.emplace_back(store::RecordPtr(r));
    surveyBox().addAll(std::move(values));
    reopenStore();

    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {kMax, "+275760-09-13T00:00:00.000Z"},
        {kMin, "-271821-04-20T00:00:00.000Z"},
        {kMax, "2024-07-01T09:15:00.000Z"},  // 0x7FFFFFFFFFFFFFF0: the double rounds up
    };
    const std::vector<store::Value> back = surveyBox().values();
    ASSERT_EQ(back.size(), expected.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const auto* r = back[i].ifRecord<SurveyResponse>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->beesScore, expected[i].first) << i;
        EXPECT_EQ(valuetext::isoDateTime(r->responseTime), expected[i].second) << i;
    }
}
