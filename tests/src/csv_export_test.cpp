// The raw export, FileExporter and the shared text forms of values. TZ=Europe/London.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <ctime>

#include "dataset_test_support.h"
#include "datasets/raw_data.h"
#include "operations/file_exporter.h"
#include "record/value_text.h"
#include "store/stored_time.h"
#include "support/patience.h"
#include "support/wait_for.h"
#include "support/zone_scope.h"

// Readable failure output for texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The false makes this a local value: the fields are read in the machine's current zone, so the
// same arguments give another instant after a change of zone.
store::DateTime local(int y, int mo, int d, int h, int mi, int s = 0, int micro = 0) {
    return valuetext::fromCivil({y, mo, d, h, mi, s, micro}, false);
}
// The fields are taken as UTC whatever the machine's zone; the text forms of such a value end in
// Z.
store::DateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int micro = 0) {
    return valuetext::fromCivil({y, mo, d, h, mi, s, micro}, true);
}

// Fills the fields the tests do not vary: year group 9, last name Lee, sex Female. Expected rows
// therefore carry these cells although no test passes them.
SurveyResponsePtr record(QString q, QString answer, std::optional<QString> school,
                         std::optional<QString> first, std::optional<std::int64_t> bees,
                         store::DateTime time, QString type = QStringLiteral("Submitted")) {
    SurveyResponseFields r;
    r.questionId = std::move(q);
    r.answer = std::move(answer);
    r.school = std::move(school);
    r.yearGroup = QStringLiteral("9");
    r.firstName = std::move(first);
    // An empty text, not a missing one: the expected rows show it as nothing between two commas,
    // while a missing school is written as null.
    r.middleName = QString();
    r.lastName = QStringLiteral("Lee");
    r.sex = QStringLiteral("Female");
    r.beesScore = bees;
    r.responseTime = time;
    r.responseTimeType = std::move(type);
    return std::make_shared<SurveyResponse>(r);
}

// Has no line end of its own. The export puts \r\n between lines and none after the last, so tests
// join rows on with a leading \r\n.
const QByteArray kHeader =
    "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,BeesScore,"
    "ResponseTime,ResponseTimeType";

class RawExportTest : public dataset_test::StoreTest {
protected:
    // Puts the record straight into the box, past the import's parsing, so a test can store texts
    // exactly as given, such as 07 or a leading tab.
    void add(const SurveyResponsePtr& r) { surveyBox().add(store::RecordPtr(r)); }

    // Runs one export to its end and returns the last message shown, or an empty text if there was
    // none. The done callback is expected after a failed export too: the failing-saver test also
    // comes through here.
    QString runExport() {
        bool done = false;
        exportRawData(m_page, [&done] { done = true; });
        waitFor([&] { return done; });
        EXPECT_TRUE(done);
        return messages().isEmpty() ? QString() : messages().last();
    }

    // Imports the file the test has queued in its picker and waits for the finishing callback. A
    // failed ASSERT leaves this helper but not the test that called it, so the checks after the
    // call still run.
    void runImport() {
        bool finished = false;
        importData(m_page, [&finished](qint64) { finished = true; });
        waitFor([&] { return finished; });
        ASSERT_TRUE(finished);
    }

    // Takes the place of the real saver for the length of a test. Its files entry holds the
    // content without the byte-order mark, its written entry the bytes with the mark; compare
    // texts with the first and feed imports from the second.
    testsupport::Installed<testsupport::RecordingSaver> m_saver;
};

TEST_F(RawExportTest, AnEmptyBoxGivesTheHeaderAloneWithoutLineEnd) {
    EXPECT_EQ(runExport(), "Raw data exported successfully!\n/downloads/raw_data.csv");
    ASSERT_EQ(m_saver.files.count(QStringLiteral("raw_data.csv")), 1u);
    EXPECT_EQ(m_saver.files[QStringLiteral("raw_data.csv")], kHeader);
    EXPECT_EQ(m_saver.lastMimeType, "text/csv");
}

// Covers the cell rules in three rows. A missing value becomes null; a comma, quote or line break
// puts the cell in quotes, with inner quotes doubled; a cell of blanks stays bare and untrimmed.
// Times show three decimals, or six when there are microseconds below the millisecond: 123 gives
// .000123 and 456000 gives .456.
TEST_F(RawExportTest, WritesRowsByteForByteInImportOrder) {
    add(record("7", "A lot", std::nullopt, "Ann", 2, local(2024, 3, 1, 9, 15)));
    add(record("8", "Quite, a bit", QStringLiteral("   "), QStringLiteral("Jo \"JJ\""),
               std::nullopt, utc(2024, 3, 1, 9, 15, 0, 123), QString()));
    add(record("9", "Line\nbreak", QString::fromUtf8("Škola"), QString::fromUtf8("José"), -3,
               local(2024, 7, 1, 9, 15, 30, 456000)));
    EXPECT_EQ(runExport(), "Raw data exported successfully!\n/downloads/raw_data.csv");
    const QByteArray expected =
        kHeader + "\r\n" +
        "7,A lot,null,9,Ann,,Lee,Female,2,2024-03-01T09:15:00.000,Submitted\r\n"
        "8,\"Quite, a bit\",   ,9,\"Jo \"\"JJ\"\"\",,Lee,Female,null,"
        "2024-03-01T09:15:00.000123Z,\r\n"
        "9,\"Line\nbreak\",\xC5\xA0kola,9,Jos\xC3\xA9,,Lee,Female,-3,2024-07-01T09:15:30.456,"
        "Submitted";
    EXPECT_EQ(m_saver.files[QStringLiteral("raw_data.csv")], expected);
}

TEST_F(RawExportTest, ReimportingTheExportReproducesTheRecords) {
    // Texts that stress the way back: a comma, quotes and a line break inside cells, an empty
    // school and type, a missing score, and two question ids that look like numbers.
    std::vector<SurveyResponsePtr> originals = {
        record("07", "A lot", QStringLiteral("Hill, North"), QString::fromUtf8("Zoë \"Z\""), 2,
               local(2024, 3, 1, 9, 15)),
        record("1.50", "Not at all", QStringLiteral(""), QString::fromUtf8("Bērziņš"), std::nullopt,
               utc(2024, 7, 1, 9, 15, 0, 123456), QStringLiteral("")),
        record("3", "Line\r\nbreak", QStringLiteral("S"), QStringLiteral("Ann"), -3,
               local(2024, 7, 1, 23, 59, 59, 999000)),
    };
    for (const auto& r : originals) add(r);
    runExport();
    // The file as written, byte-order mark and all: the import drops the mark.
    const QByteArray bytes = m_saver.written[QStringLiteral("raw_data.csv")];
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Without this the import would find the three rows already stored and add none of them, and
    // the comparison below would read the originals instead of imported rows.
    surveyBox().clear();
    testsupport::Installed<testsupport::FakeFilePicker> picker;
    picker.queueFile(QStringLiteral("raw_data.csv"), bytes);
    runImport();
    const std::vector<store::Value> again = surveyBox().values();
    // Must hold before the loop, which uses the position in the box as an index into originals;
    // the import has to keep the order of the file.
    ASSERT_EQ(again.size(), originals.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        const auto& a = *originals[i];
        const auto& b = *again[i].ifRecord<SurveyResponse>();
        SCOPED_TRACE(i);
        // Unquoted numbers come back in their shortest form (07 -> 7, 1.50 -> 1.5).
        EXPECT_EQ(b.questionId(), i == 0   ? QStringLiteral("7")
                                  : i == 1 ? QStringLiteral("1.5")
                                           : a.questionId());
        EXPECT_EQ(b.answer(), a.answer());
        EXPECT_EQ(b.school(), a.school());
        EXPECT_EQ(b.yearGroup(), a.yearGroup());
        EXPECT_EQ(b.firstName(), a.firstName());
        EXPECT_EQ(b.middleName(), a.middleName());
        EXPECT_EQ(b.lastName(), a.lastName());
        EXPECT_EQ(b.sex(), a.sex());
        EXPECT_EQ(b.beesScore(), a.beesScore());
        // Read to the millisecond the store keeps: .123456 comes back .123.
        EXPECT_EQ(b.responseTime(), store::asStored(a.responseTime()));
        EXPECT_EQ(b.responseTimeType(), a.responseTimeType());
    }
}

// Texts typed by students that a spreadsheet would run as formulas go out with an
// apostrophe in front; the score, a number, does not. The file imports again as the same
// rows, all found stored.
TEST_F(RawExportTest, FormulaTextsAreGuardedAndTheFileImportsAsTheSameRows) {
    // Between them the two rows begin texts with =, +, @, -, a tab and a carriage return, the
    // openings that need the apostrophe.
    add(record("=1+2", "=HYPERLINK(\"http://x\",\"y\")", QStringLiteral("+School"),
               QStringLiteral("@Ann"), -3, local(2024, 3, 1, 9, 15), QStringLiteral("-1")));
    add(record("-1", "\tA lot", QStringLiteral("\rS"), QStringLiteral("Ann"), std::nullopt,
               utc(2024, 3, 1, 9, 16)));
    EXPECT_EQ(runExport(), "Raw data exported successfully!\n/downloads/raw_data.csv");
    // The apostrophe is added before the cell is quoted, so it stands inside the quotes:
    // '=HYPERLINK(... is then wrapped and its own quotes doubled. A tab alone needs no quotes, a
    // carriage return does.
    const QByteArray expected =
        kHeader + "\r\n" +
        "'=1+2,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'+School,9,'@Ann,,Lee,Female,-3,"
        "2024-03-01T09:15:00.000,'-1\r\n"
        "'-1,'\tA lot,\"'\rS\",9,Ann,,Lee,Female,null,2024-03-01T09:16:00.000Z,Submitted";
    EXPECT_EQ(m_saver.files[QStringLiteral("raw_data.csv")], expected);

    // The box is deliberately not cleared here. The import must strip the apostrophes again to
    // recognise the rows; if it kept them, '=1+2 would differ from the stored =1+2 and come in as
    // a new row.
    testsupport::Installed<testsupport::FakeFilePicker> picker;
    picker.queueFile(QStringLiteral("raw_data.csv"),
                     m_saver.written[QStringLiteral("raw_data.csv")]);
    runImport();
    // Not a clean import: its summary is named by its file (as a bar here: no note panel).
    const QStringList said = messages().last().split(u'\n');
    EXPECT_TRUE(said.first().startsWith("Import of raw_data.csv at ")) << said[0].toStdString();
    EXPECT_EQ(said.last(), "Imported 0 new rows; 2 rows were already stored.");
    EXPECT_EQ(surveyBox().length(), 2u);
}

TEST_F(RawExportTest, AFailingSaverIsReportedAndWritesNothing) {
    add(record("7", "A lot", std::nullopt, "Ann", 2, local(2024, 3, 1, 9, 15)));
    // Set after the record is stored, so the failure comes from saving the file and not from
    // reading the box.
    m_saver.fail = true;
    EXPECT_EQ(runExport(), "Failed to export data: Exception: The path was found null or empty");
    EXPECT_TRUE(m_saver.files.empty());
}

TEST_F(RawExportTest, AClosedBoxIsOpenedForTheExport) {
    add(record("7", "A lot", std::nullopt, "Ann", 2, local(2024, 3, 1, 9, 15)));
    surveyBox().close();
    EXPECT_EQ(runExport(), "Raw data exported successfully!\n/downloads/raw_data.csv");
    // The header ends in ResponseTimeType, so an ending of Submitted proves that the row was read
    // from the reopened box.
    EXPECT_TRUE(m_saver.files[QStringLiteral("raw_data.csv")].endsWith("Submitted"));
}

TEST(FileExporterTest, NamesTheFileAndWritesUtf8WithoutByteOrderMark) {
    testsupport::Installed<testsupport::RecordingSaver> saver;
    // One final .csv in whatever case is brought to lower case, and a name without it gets one.
    // Just the last ending counts: x.csv.csv keeps both.
    const std::vector<std::pair<QString, QString>> names = {
        {"raw_data.csv", "raw_data.csv"}, {"Report.CSV", "Report.csv"}, {"plain", "plain.csv"},
        {"x.csv.csv", "x.csv.csv"},       {"Mixed.CsV", "Mixed.csv"},
    };
    for (const auto& [given, written] : names) {
        FileExporter::saveCsv("a,\xC3\xA9", given);
        ASSERT_EQ(saver.files.count(written), 1u) << given.toStdString();
        EXPECT_EQ(saver.files[written], QByteArray("a,\xC3\xA9"));
    }
    EXPECT_EQ(saver.lastMimeType, "text/csv");
    saver.fail = true;
    // The exporter lets the saver's failure through as an exception; the raw export is where it
    // becomes a message for the user.
    EXPECT_THROW(FileExporter::saveCsv("x", QStringLiteral("y.csv")), std::runtime_error);
}

TEST(FileExporterTest, TheDefaultSaverReplacesTheFileInDownloads) {
    QStandardPaths::setTestModeEnabled(true);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    ASSERT_FALSE(folder.isEmpty());
    FileExporter::saveCsv("first", QStringLiteral("korvela_exporter_test.csv"));
    // The same name again must overwrite: the check below expects one mark followed by the second
    // text, with nothing of the first left and no second mark.
    FileExporter::saveCsv("second", QStringLiteral("korvela_exporter_test.csv"));
    QFile f(QDir(folder).filePath(QStringLiteral("korvela_exporter_test.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "\xEF\xBB\xBFsecond");
    f.remove();
}

TEST(ValueText, DoublesAndDateTimesInTheirStandardForms) {
    EXPECT_EQ(valuetext::doubleText(1.55), "1.55");
    // Sixteen digits are the shortest text that reads back as the same double.
    EXPECT_EQ(valuetext::doubleText(2.0 / 3.0), "0.6666666666666666");
    // A whole double keeps its .0, which tells it apart from an integer in text.
    EXPECT_EQ(valuetext::doubleText(0.0), "0.0");
    EXPECT_EQ(valuetext::doubleText(1e21), "1e+21");

    struct Case {
        store::DateTime dt;
        const char* iso;
        const char* plain;
    };
    // The decimals go from three to six when the microseconds are not whole milliseconds: 7000
    // gives .007, 7008 gives .007008. The 1969 case is one microsecond before the epoch, a count
    // of -1, which must round down to the earlier second. Years above 9999 get a sign and six
    // digits in the ISO form but stay bare in the plain one.
    const std::vector<Case> cases = {
        {local(2024, 3, 1, 9, 15), "2024-03-01T09:15:00.000", "2024-03-01 09:15:00.000"},
        {local(2024, 7, 1, 9, 15), "2024-07-01T09:15:00.000", "2024-07-01 09:15:00.000"},
        {utc(2024, 7, 1, 9, 15, 5, 7000), "2024-07-01T09:15:05.007Z", "2024-07-01 09:15:05.007Z"},
        {utc(2024, 7, 1, 9, 15, 5, 7008), "2024-07-01T09:15:05.007008Z",
         "2024-07-01 09:15:05.007008Z"},
        {utc(1969, 12, 31, 23, 59, 59, 999999), "1969-12-31T23:59:59.999999Z",
         "1969-12-31 23:59:59.999999Z"},
        {utc(12345, 1, 2, 3, 4, 5), "+012345-01-02T03:04:05.000Z", "12345-01-02 03:04:05.000Z"},
        {utc(-1, 1, 2, 3, 4, 5), "-0001-01-02T03:04:05.000Z", "-0001-01-02 03:04:05.000Z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valuetext::isoDateTime(c.dt), c.iso);
        EXPECT_EQ(valuetext::plainDateTime(c.dt), c.plain);
    }
    // 09:15 BST is 08:15 UTC: local values are instants shown in the machine's local time.
    EXPECT_EQ(local(2024, 7, 1, 9, 15).microsSinceEpoch, utc(2024, 7, 1, 8, 15).microsSinceEpoch);

    const store::DateTime withMicros = utc(2024, 7, 1, 9, 15, 5, 7008);
    const QDateTime q = valuetext::toQDateTime(withMicros);
    EXPECT_EQ(q.timeSpec(), Qt::UTC);
    EXPECT_EQ(q.toString(Qt::ISODateWithMs), "2024-07-01T09:15:05.007Z");
    // QDateTime counts in milliseconds, so 7008 microseconds come back as 7000 and the 8 are lost.
    EXPECT_EQ(valuetext::fromQDateTime(q).microsSinceEpoch, withMicros.microsSinceEpoch - 8);
    // The round trip must keep the local flag as well as the instant, or the text would gain a Z
    // and change its hour in summer.
    EXPECT_FALSE(valuetext::fromQDateTime(valuetext::toQDateTime(local(2024, 7, 1, 9, 15))).isUtc);
}

TEST(ValueText, LocalTimesFollowAChangeOfTheMachinesZone) {
    KORVELA_SKIP_WITHOUT_NAMED_ZONES();
    const store::DateTime instant = utc(2024, 3, 5, 20, 30, 5);
    // Local and UTC values hold the same count since the epoch; the flag decides how it is shown.
    // Reusing the count gives the same instant as a local value.
    const store::DateTime localValue{instant.microsSinceEpoch, false};
    EXPECT_EQ(valuetext::isoDateTime(localValue), "2024-03-05T20:30:05.000");  // London, GMT
    {
        const testsupport::ZoneScope zone("Pacific/Auckland");  // UTC+13 in March
        // 20:30 plus 13 hours is 09:30 on the next day. The text is worked out at each call from
        // the zone then in force, so nothing about the zone may be cached.
        EXPECT_EQ(valuetext::isoDateTime(localValue), "2024-03-06T09:30:05.000");
        EXPECT_EQ(local(2024, 3, 6, 9, 30, 5).microsSinceEpoch, instant.microsSinceEpoch);
    }
    // The scope has ended and London time is back, which also keeps the zone from leaking into
    // later tests.
    EXPECT_EQ(valuetext::isoDateTime(localValue), "2024-03-05T20:30:05.000");
}

TEST(ValueText, AnyStoredValue) {
    const store::Value map(
        store::Map{{store::Value("a"), store::Value(1.5)},
                   {store::Value("b"), store::Value()},
                   {store::Value("c"),
                    store::Value(store::List{store::Value(std::int64_t{3}), store::Value(true)})}});
    // Texts appear without quotes, entries keep the order of the map, and nested lists use the
    // same rules. The integer 3 has no .0.
    EXPECT_EQ(valuetext::valueText(map), "{a: 1.5, b: null, c: [3, true]}");
    EXPECT_EQ(valuetext::valueText(store::Value(utc(2024, 3, 1, 9, 15))),
              "2024-03-01 09:15:00.000Z");
    // The fallback covers both a missing value, given as a null pointer, and a value that is
    // present but null.
    EXPECT_EQ(valuetext::valueTextOr(nullptr, "N/A"), "N/A");
    const store::Value none;
    EXPECT_EQ(valuetext::valueTextOr(&none, "N/A"), "N/A");
    const store::Value text("x");
    EXPECT_EQ(valuetext::valueTextOr(&text, "N/A"), "x");
}

}  // namespace
