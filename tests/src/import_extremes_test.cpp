// The import at the ends of its ranges: response times at the first and last instant it
// takes, bees scores at the ends of 64 bits, texts that begin with U+FEFF. What it stores
// must open again after a restart, unchanged.
#include <gtest/gtest.h>

#include <QFile>
#include <limits>

#include "dataset_test_support.h"
#include "datasets/import_pipeline.h"
#include "datasets/raw_data.h"
#include "import_test_support.h"
#include "record/value_text.h"

namespace {

using import_test::expectInvalidDates;

// The helper parses a fixture and adds the records to the box directly, without the import screen.
// The returned result holds the records as parsed, so a test can compare them with what the
// reopened store gives back.
class ImportExtremesTest : public dataset_test::StoreTest {
protected:
    // The fixture's records as the import reads them, stored, and the store reopened.
    static rawdata::FileResult importAndRestart(const char* fixture) {
        QFile f(QStringLiteral(KORVELA_FIXTURES "/import/") + QLatin1String(fixture));
        // Throws because ASSERT macros need a void function; GoogleTest reports the exception as a
        // failure.
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture");
        rawdata::FileResult file = rawdata::processFileBytes(f.readAll());
        std::vector<store::Value> values;
        for (const SurveyResponsePtr& r : file.records) values.emplace_back(store::RecordPtr(r));
        surveyBox().addAll(std::move(values));
        // Must come after addAll, so that later reads come from a store opened anew.
        reopenStore();
        return file;
    }
};

}  // namespace

// The limit is 8.64e18 microseconds either side of 1970, which still fits in 64 bits (about
// 9.22e18).
TEST(ResponseTimeRange, InstantsWithinOneHundredMillionDaysOf1970Only) {
    // The third text is the last instant written with an offset: 01:00 less one hour is midnight
    // UTC.
    const std::vector<std::pair<const char*, const char*>> accepted = {
        {"+275760-09-13T00:00:00Z", "+275760-09-13T00:00:00.000Z"},
        {"-271821-04-20T00:00:00Z", "-271821-04-20T00:00:00.000Z"},
        {"+275760-09-13T01:00:00+01:00", "+275760-09-13T00:00:00.000Z"},
    };
    for (const auto& [text, iso] : accepted) {
        const store::DateTime t = rawdata::parseResponseTime(text);
        EXPECT_EQ(valuetext::isoDateTime(t), iso) << text;
        // The printed form must itself parse, signed six-digit year included, and give the same
        // instant.
        EXPECT_EQ(rawdata::parseResponseTime(valuetext::isoDateTime(t)), t) << text;
    }
    // Beyond, and six-digit years that would overflow the microseconds.
    const char* rejected[] = {
        "+275760-09-13T00:00:00.001Z",     "-271821-04-19T23:59:59.999999Z",
        "+275760-09-12T23:00:00-01:01",    "275761-01-01",
        "999999-12-31T23:59:59Z",          "-999999-01-01",
        "+664876-02-29T23:59:59,5 -05:30",
    };
    // The bound applies after the offset: 23:00 at -01:01 is 00:01 UTC on 13 September, one minute
    // too late.
    expectInvalidDates(rejected);
}

TEST_F(ImportExtremesTest, ExtremeRowsAreStoredAndTheBoxOpensAfterARestart) {
    const rawdata::FileResult file = importAndRestart("extreme_values.csv");
    ASSERT_TRUE(file.error.isEmpty());
    // An ASSERT, since failures[1] is read next.
    ASSERT_EQ(file.failures.size(), 2u);
    EXPECT_EQ(file.failures[1].error,
              QStringLiteral("Invalid date format: +664876-02-29T23:59:59,5 -05:30"));

    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    // Doubles just below 2^63 lie 1024 apart, so 2^63 - 16 rounds to 2^63, one more than kMax. The
    // score is expected to stop at kMax, not wrap to a negative number.
    const std::vector<std::pair<std::int64_t, std::string>> expected = {
        {kMax, "+275760-09-13T00:00:00.000Z"},
        {kMin, "-271821-04-20T00:00:00.000Z"},
        {kMax, "2024-07-01T09:15:00.000Z"},  // 0x7FFFFFFFFFFFFFF0: the double rounds up
    };
    const std::vector<store::Value> back = surveyBox().values();
    // The loop indexes expected by the box's length, so a mismatch has to end the test here.
    ASSERT_EQ(back.size(), expected.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        const auto* r = back[i].ifRecord<SurveyResponse>();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->beesScore(), expected[i].first) << i;
        EXPECT_EQ(valuetext::isoDateTime(r->responseTime()), expected[i].second) << i;
    }
}

TEST(Utf8Text, EveryCharacterIsKeptAlsoALeadingFeff) {
    const QChar feff(0xFEFF);
    // EF BB BF is U+FEFF in UTF-8. "Ann" is a separate literal because its A would otherwise be
    // read as another digit of the \xBF escape.
    const std::vector<std::pair<std::string, QString>> cases = {
        {"\xEF\xBB\xBF", QString(feff)},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "Ann",
         QString(feff) + feff + QStringLiteral("Ann")},
        {"a\xEF\xBB\xBF", QStringLiteral("a") + feff},
        {"Zo\xC3\xAB", QStringLiteral("Zo\u00EB")},
        {"", QString()},
    };
    for (const auto& [utf8, text] : cases) {
        // A decoder that takes a leading U+FEFF for a byte-order mark would turn the first case
        // into an empty text.
        EXPECT_EQ(valuetext::fromUtf8(utf8), text);
        EXPECT_EQ(valuetext::toUtf8(text), utf8);
    }
}

TEST_F(ImportExtremesTest, TextsBeginningWithFeffKeepItThroughImportAndRestarts) {
    const QChar feff(0xFEFF);
    const rawdata::FileResult file = importAndRestart("bom_in_cells.csv");
    ASSERT_EQ(file.records.size(), 2u);
    EXPECT_EQ(file.records[0]->firstName(), QString(feff) + QStringLiteral("Ann"));
    // Two in a row show whether just one is dropped.
    EXPECT_EQ(file.records[0]->middleName(), QString(feff) + feff);
    EXPECT_EQ(file.records[1]->questionId(), QString(feff));
    // A second restart reads the same again: nothing is lost at each reading.
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        // importAndRestart has already reopened the store once, so the first pass reads after one
        // restart and the second after two.
        const std::vector<store::Value> back = surveyBox().values();
        ASSERT_EQ(back.size(), 2u);
        for (std::size_t i = 0; i < back.size(); ++i) {
            const auto* r = back[i].ifRecord<SurveyResponse>();
            ASSERT_NE(r, nullptr);
            // Compared with the parsed records, not the previous reading, so a loss at either
            // restart shows.
            EXPECT_EQ(r->questionId(), file.records[i]->questionId());
            EXPECT_EQ(r->firstName(), file.records[i]->firstName());
            EXPECT_EQ(r->middleName(), file.records[i]->middleName());
        }
        reopenStore();
    }
}
