// The two dataset exports, compared byte for byte with the expected files.
#include <gtest/gtest.h>

#include <QFile>

#include "charts/emo_wellbeing_stats_data.h"
#include "dataset_test_support.h"
#include "datasets/data_by_name.h"
#include "datasets/data_by_name_aggregated.h"
#include "datasets/data_by_name_aggregated_export.h"
#include "record/value_text.h"

namespace {

using RecordingFileSaver = testsupport::Installed<testsupport::RecordingSaver>;
using dataset_test::RowSpec;

// The file is opened without text mode, so its CRLF line ends reach the comparison unchanged. If
// it cannot be opened, the failed expectation names it, an empty array is returned and the test
// goes on.
QByteArray fixture(const char* name) {
    QFile f(QStringLiteral(KORVELA_FIXTURES "/datasets/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

const QString kAveragedDone = QStringLiteral(
    "Averaged data (by name) exported successfully!\n/downloads/averaged_data_by_name.csv");
const QString kAggregatedDone = QStringLiteral(
    "Aggregated data (by name) exported successfully!\n/downloads/aggregated_data_by_name.csv");
// A prefix, because the reason that follows differs from failure to failure.
const QString kFailed = QStringLiteral("Export failed: ");

// The export tests run the real export code and look at two results: the closing message and the
// bytes that reached the recording saver. googletest makes a new fixture object per test, so
// m_saver starts without files from other tests.
class DatasetExport : public dataset_test::StoreTest {
protected:
    static RowSpec row(const char* first, std::optional<QString> middle, const char* last,
                       const char* question, const char* answer, std::optional<std::int64_t> bees,
                       std::int64_t minute) {
        RowSpec s = dataset_test::answerRow(question, answer, bees, minute);
        s.first = QString::fromUtf8(first);
        s.middle = std::move(middle);
        s.last = QString::fromUtf8(last);
        return s;
    }

    // Three students whose keys sort "Anna  Smith" < "Anna Marie Smith" < "Jo  Smith, Jr",
    // imported in another order, then averaged and aggregated through the real operations.
    void buildDatasets() {
        // Anna Marie's minutes arrive as 30, 0, 61, so the first response time cannot simply be
        // taken from the first row.
        std::vector<RowSpec> rows;
        rows.push_back(
            row("Anna", QStringLiteral("Marie"), "Smith", "7", "A lot", std::nullopt, 30));
        rows.push_back(row("Anna", QStringLiteral("Marie"), "Smith", "1", "Yes", -2, 0));
        rows.push_back(row("Anna", QStringLiteral("Marie"), "Smith", "1", "Yes", 4, 61));
        // One spec is changed and pushed three times; push_back copies it, so later changes leave
        // earlier rows alone. Without a middle name her key has two spaces in a row, and a space
        // sorts before the M of "Marie".
        RowSpec anna = row("Anna", std::nullopt, "Smith", "10", "Not at all", std::nullopt, 5);
        anna.yearGroup = QStringLiteral("10");
        anna.sex = QStringLiteral("Male");
        anna.school = std::nullopt;
        rows.push_back(anna);
        anna.answer = QStringLiteral("A lot");
        anna.minute = 7;
        rows.push_back(anna);
        anna.question = QStringLiteral("1");
        anna.bees = 3;
        anna.minute = 9;
        rows.push_back(anna);
        // The comma in the last name and the quotes in the school need CSV quoting, which the byte
        // comparison covers.
        RowSpec jo = row("Jo", std::nullopt, "Smith, Jr", "1", "Yes", std::nullopt, 12);
        jo.sex = std::nullopt;
        jo.school = QStringLiteral("Say \"Hi\" School");
        rows.push_back(jo);
        // The rows must be in the store first, because the datasets are built from them.
        importRows(rows);
        createDatasets();
    }

    QString exportAveraged() {
        return runUntilMessage([this] { exportAveragedDataByName(m_page); });
    }
    QString exportAggregated() {
        return runUntilMessage([this] { exportAggregatedDataByName(m_page); });
    }

    RecordingFileSaver m_saver;
};

TEST_F(DatasetExport, AveragedFileMatchesByteForByte) {
    buildDatasets();
    EXPECT_EQ(exportAveraged(), kAveragedDone);
    ASSERT_EQ(m_saver.files.count(QStringLiteral("averaged_data_by_name.csv")), 1u);
    EXPECT_EQ(m_saver.files[QStringLiteral("averaged_data_by_name.csv")],
              fixture("averaged_data_by_name.csv"));
    EXPECT_EQ(m_saver.lastMimeType, QStringLiteral("text/csv"));

    // Records read back after a restart export the same bytes.
    reopenStore();
    // Without this the bytes of the first export would still be there and could satisfy the second
    // comparison.
    m_saver.files.clear();
    EXPECT_EQ(exportAveraged(), kAveragedDone);
    EXPECT_EQ(m_saver.files[QStringLiteral("averaged_data_by_name.csv")],
              fixture("averaged_data_by_name.csv"));
}

TEST_F(DatasetExport, AggregatedFileMatchesByteForByte) {
    buildDatasets();
    EXPECT_EQ(exportAggregated(), kAggregatedDone);
    EXPECT_EQ(m_saver.files[QStringLiteral("aggregated_data_by_name.csv")],
              fixture("aggregated_data_by_name.csv"));

    reopenStore();
    m_saver.files.clear();
    EXPECT_EQ(exportAggregated(), kAggregatedDone);
    EXPECT_EQ(m_saver.files[QStringLiteral("aggregated_data_by_name.csv")],
              fixture("aggregated_data_by_name.csv"));
}

TEST_F(DatasetExport, EmptyBoxesGiveTheHeaderLineAlone) {
    EXPECT_EQ(exportAveraged(), kAveragedDone);
    EXPECT_EQ(exportAggregated(), kAggregatedDone);
    // Cutting at the first carriage return leaves the header without a line end, so the test also
    // shows that CRLF goes between lines and not after the last one.
    const QByteArray averagedHeader = fixture("averaged_data_by_name.csv").split('\r').first();
    const QByteArray aggregatedHeader = fixture("aggregated_data_by_name.csv").split('\r').first();
    EXPECT_EQ(m_saver.files[QStringLiteral("averaged_data_by_name.csv")], averagedHeader);
    EXPECT_EQ(m_saver.files[QStringLiteral("aggregated_data_by_name.csv")], aggregatedHeader);
}

TEST_F(DatasetExport, YearGroupWithACommaIsQuotedAndMissingMeansAreEmpty) {
    store::Map record;
    // The keys are added with null values so that the record has each column; record[0] below then
    // relies on the year group being the first key.
    for (const std::string& key : aggregatedRecordKeys()) record.emplace_back(key, store::Value());
    record[0].second = "Year 7, North";
    dynamicBox(boxes::kAggregatedDataName)
        .put(store::Key::text("Year 7, North"), store::Value(record));
    EXPECT_EQ(exportAggregated(), kAggregatedDone);
    // The 24 commas come from three means (total, male, female) for eight measures.
    const QByteArray file = m_saver.files[QStringLiteral("aggregated_data_by_name.csv")];
    // 24 empty means; the counts are not means, so a missing count reads null.
    EXPECT_TRUE(file.endsWith("\r\n\"Year 7, North\"" + QByteArray(24, ',') + ",null,null,null"))
        << file.toStdString();
}

// The rows after the header line of an export.
std::string rowsOf(const std::string& csvText) {
    // Skips the two characters of the CRLF: "h\r\na\r\nb" gives "a\r\nb". A header alone has no
    // CRLF and gives an empty string.
    const std::size_t end = csvText.find("\r\n");
    return end == std::string::npos ? std::string() : csvText.substr(end + 2);
}

// Every dataset export writes a text cell that a spreadsheet would run as a formula with an
// apostrophe in front, by the stored value's kind: the text "-7" is guarded; the numbers -3
// and -1.5 and a date before year 1 are not.
TEST(DatasetExportGuard, TextCellsThatStartAFormulaAreGuardedNumbersAndDatesAreNot) {
    // Written out, this date begins with a minus sign just like the text "-7", so a guard that
    // looked at the finished cell text would wrongly catch it.
    const store::Value early(valuetext::fromCivil({-1, 1, 2, 3, 4, 5, 0}, true));
    // An empty text and a missing key differ in the output: Middle Name is "" and gives an empty
    // cell, while columns whose keys are left out read null.
    const std::vector<store::Value> averaged = {store::Value(store::Map{
        {"School", "=HYPERLINK(\"http://x\",\"y\")"},
        {"Year Group", "-7"},
        {"First Name", "@Ann"},
        {"Middle Name", ""},
        {"Last Name", "+Lee"},
        {"Sex", "Male"},
        {"Response Time First", early},
        {"Response Time Last", early},
        {"Response Time Type", "\tSubmitted"},
        {"Number of Responses", std::int64_t{-3}},
        {"BEES", -1.5},
        {"BEES_cat", "low"},
    })};
    // The guard goes in before the quoting: the apostrophe ends up inside the quotes, and the
    // quotes of the formula are doubled. A leading tab is guarded too.
    EXPECT_EQ(rowsOf(averagedDataCsv(averaged)),
              "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'-7,null,'@Ann,,'+Lee,null,Male,"
              "-0001-01-02T03:04:05.000Z,-0001-01-02T03:04:05.000Z,'\tSubmitted,-3,-1.5,"
              "null,null,null,null,null,null,null,low,null,null,null,null,null,null");

    const emo_stats::EmoStats stats = emo_stats::computeEmoStats(averaged);
    // The statistics name the year group as the screen does: nothing there to guard.
    EXPECT_EQ(rowsOf(emo_stats::statsCsv(stats)),
              "Year -7,Male,1,0,0\r\nYear -7,Female,0,0,0\r\nYear -7,Other or not stated,0,0,0");
    // First and last name are joined before the guard, so the cell gets one apostrophe at its
    // start and none before "+Lee".
    EXPECT_EQ(rowsOf(emo_stats::lowBeesCsv(stats)), "'@Ann +Lee,'-7");

    // One of the 24 means is given, which leaves 23 empty cells before the three null counts.
    const std::vector<store::Value> aggregated = {
        store::Value(store::Map{{"Year_Group", "=7"}, {"BEES_Total", -0.5}})};
    EXPECT_EQ(rowsOf(aggregatedDataCsv(aggregated)),
              "'=7,-0.5" + std::string(23, ',') + ",null,null,null");
}

TEST_F(DatasetExport, FailuresAreReportedAndWriteNothing) {
    struct Case {
        const char* name;
        std::function<void()> breakIt;
        std::function<void(QWidget*)> exportIt;
    };
    // The saver cases work on empty boxes: an export without records still writes its header line,
    // so it reaches the saver.
    const std::vector<Case> cases = {
        {"averaged: the saver fails", [this] { m_saver.fail = true; },
         [](QWidget* w) { exportAveragedDataByName(w); }},
        {"aggregated: the saver fails", [this] { m_saver.fail = true; },
         [](QWidget* w) { exportAggregatedDataByName(w); }},
        {"averaged: a response time that is not a date and time",
         [] {
             store::Map r{{"First Name", "Amy"}, {"Response Time First", "yesterday"}};
             dynamicBox(boxes::kAveragedDataName).put(store::Key::text("Amy"), store::Value(r));
         },
         [](QWidget* w) { exportAveragedDataByName(w); }},
        {"averaged: box not open", [] { dynamicBox(boxes::kAveragedDataName).close(); },
         [](QWidget* w) { exportAveragedDataByName(w); }},
        {"aggregated: box not open", [] { dynamicBox(boxes::kAggregatedDataName).close(); },
         [](QWidget* w) { exportAggregatedDataByName(w); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: reopening gives back a box that the case before closed, and clearing
        // then removes the record with the bad time, which a reopened store would still hold.
        reopenStore();
        dynamicBox(boxes::kAveragedDataName).clear();
        m_saver.fail = false;
        m_saver.files.clear();
        c.breakIt();
        const QString closing = runUntilMessage([&] { c.exportIt(m_page); });
        EXPECT_TRUE(closing.startsWith(kFailed)) << closing.toStdString();
        EXPECT_GT(closing.size(), kFailed.size());
        EXPECT_TRUE(m_saver.files.empty());
    }
    // The last case leaves the aggregated box closed, so the store is opened again before the
    // fixture is torn down.
    reopenStore();
}

}  // namespace
