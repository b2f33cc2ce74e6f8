// The survey import: files through the picker seam into a temporary store, checked by the
// stored records, the message bars and the log lines. Run with TZ=Europe/London (BST in
// July, so local times differ from UTC).
#include "datasets/import_file_text.h"
#include "datasets/import_pipeline.h"
#include "import_test_support.h"
#include "store/file.h"
#include "support/zone_scope.h"

// Readable failure output for texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace import_test;

// A clean import of one of the one-row fixtures.
const QString kOk = QStringLiteral("Imported 1 row: 1 student on 1 Jul 2024.");
const QString kCasesFailedRow = QStringLiteral(
    "[4, Not at all, Hill School, 7, Ann, , Lee, Female, -3, 01/03/2024, Submitted]");

struct ImportCase {
    const char* name;
    QStringList files;
    QStringList records;
    QStringList messages;  // a kept summary's file lines and closing in its place
    QStringList log;
    QString noteOf = {};  // the files a kept summary names; none after a clean import
};

TEST_F(ImportTest, FixturesGiveTheirRecordsMessagesAndLogLines) {
    const QString second1 = QStringLiteral(
        "9|A lot|Oak School|9|Dee||Fox|Female|4|2024-07-03T08:00:00.000Z "
        "@2024-07-03T08:00:00.000Z|Submitted");
    const QString second2 = QStringLiteral(
        "10|Not at all|Oak School|9|Dee||Fox|Female|4|2024-07-03T08:00:01.000Z "
        "@2024-07-03T08:00:01.000Z|Submitted");
    const std::vector<ImportCase> cases = {
        {"zero-byte file",
         {"empty.csv"},
         {},
         {"CSV file is empty: empty.csv", "Data imported successfully!"},
         {}},
        {"header only",
         {"header_only.csv"},
         {},
         {"header_only.csv holds only a header row: nothing to import.",
          "Data imported successfully!"},
         {}},
        {"one CR LF is only a header",
         {"one_crlf.csv"},
         {},
         {"one_crlf.csv holds only a header row: nothing to import.",
          "Data imported successfully!"},
         {}},
        {"the case table",
         {"cases.csv"},
         {
             // unquoted 07 is a number; local time 09:15 BST is 08:15 UTC
             "7|A lot|Hill School|7|Ann||Lee|Female|2|2024-07-01T09:15:00.000 "
             "@2024-07-01T08:15:00.000Z|Submitted",
             // quoted 07 stays; an empty BEES cell is null
             "07|Quite a bit|Hill School|7|Ann||Lee|Female|null|2024-07-01T09:16:00.000 "
             "@2024-07-01T08:16:00.000Z|Submitted",
             // 10 fields, a blank line and an empty response time are skipped silently;
             // 01/03/2024 fails. Quoted comma and line breaks survive; 2.5 is null; Z is UTC.
             "5|Quite, a bit|Hill\r\nSchool\nNorth|8|Bob|J|Ray|Male|null|2024-07-01T09:15:00.000Z "
             "@2024-07-01T09:15:00.000Z|Submitted",
             // +01:00 is converted to UTC; -3 stays
             "6|A lot|Hill School|8|Bob|J|Ray|Male|-3|2024-07-01T09:15:00.000Z "
             "@2024-07-01T09:15:00.000Z|Submitted",
             // " 5 " unquoted reads as 5; compact time with microseconds, read to the
             // millisecond the store keeps; 12 fields are fine
             "7|A lot|Hill School|8|Bob|J|Ray|Male|5|2024-07-01T09:15:00.123 "
             "@2024-07-01T08:15:00.123Z|Sub \"x\"",
             // n/a is null; empty cells are empty texts, not missing
             "8|A lot||7|Cy||Doe||null|2024-07-02T00:00:00.000 @2024-07-01T23:00:00.000Z|Submitted",
         },
         {"Failed to import data for row 7 of \"cases.csv\": " + kCasesFailedRow,
          "cases.csv: 10 rows: 6 imported, 1 failed, 3 skipped (fewer than 11 fields or no "
          "response time).",
          "Imported 6 new rows; 1 row failed; 3 rows were skipped (fewer than 11 fields or no "
          "response time).\n1 row of cases.csv failed (row 7): The response time 01/03/2024 is "
          "not in the survey platform's format, e.g. 2024-03-01T00:00:00Z. Was the file re-saved "
          "by a spreadsheet? Import the platform's original export."},
         {"Import failed for row (len=11): " + kCasesFailedRow +
          "\nError: Invalid date format: 01/03/2024"},
         "cases.csv"},
        {"two files in the order given, an empty one between",
         {"second.csv", "empty.csv", "lf_only.csv"},
         {second1, second2,
          "1|A lot|Hill School|7|Ann||Lee|Female|2|2024-07-01T09:15:00.000Z "
          "@2024-07-01T09:15:00.000Z|Submitted",
          "2|Line\nbreak|Hill School|7|Ann||Lee|Female|1|2024-07-01T09:16:00.000Z "
          "@2024-07-01T09:16:00.000Z|Submitted"},
         {"CSV file is empty: empty.csv",
          "Imported 4 rows: 2 students on 2 days from 1 Jul to 3 Jul 2024."},
         {}},
        {"the same file twice is stored once",
         {"second.csv", "second.csv"},
         {second1, second2},
         {"second.csv: 2 rows imported.", "second.csv: 2 rows: 0 imported, 2 already stored.",
          "Imported 2 new rows; 2 rows were already stored."},
         {},
         "second.csv and second.csv"},
        {"UTF-8 with byte-order mark keeps accented names",
         {"utf8_bom.csv"},
         {QString::fromUtf8("1|A lot|Škola|7|José|Ödön|Bērziņš|Male|1|2024-07-01T09:15:00.000Z "
                            "@2024-07-01T09:15:00.000Z|Submitted")},
         {kOk},
         {}},
        {"Latin-1 file is read one byte per character",
         {"latin1.csv"},
         {QString::fromUtf8("1|A lot|Hill School|7|Zoé||Müller|Female|0|2024-07-01T09:15:00.000Z "
                            "@2024-07-01T09:15:00.000Z|Submitted")},
         {kOk},
         {}},
    };
    for (const ImportCase& c : cases) {
        SCOPED_TRACE(c.name);
        surveyBox().clear();
        delete ui::MessageBarHost::of(m_page);
        g_log.clear();
        m_picker.files = fixtureFiles(c.files);
        runImport();
        EXPECT_EQ(stored(), c.records);
        EXPECT_EQ(dataset_test::summaryOpened(messages(), c.noteOf), c.messages);
        EXPECT_EQ(log(), c.log);
    }
    ASSERT_FALSE(m_picker.extensions.isEmpty());
    EXPECT_EQ(m_picker.extensions.last(), "csv");
}

TEST_F(ImportTest, RowFailureBarsAreCappedButEveryFailureIsLogged) {
    QByteArray text = "h\r\n";
    for (int i = 0; i < 8; ++i)
        text += QByteArray("q") + QByteArray::number(i) + ",A lot,S,7,A,,B,Male,1,not a date,T\r\n";
    text += "ok,A lot,S,7,A,,B,Male,1,2024-03-01,T";
    m_picker.files = QList<ui::PickedFile>{{QStringLiteral("bad.csv"), text}};
    runImport();
    const QStringList m = dataset_test::summaryOpened(messages(), "bad.csv");
    ASSERT_EQ(m.size(), 7);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m[i], QStringLiteral("Failed to import data for row %1 of \"bad.csv\": [q%2, A "
                                       "lot, S, 7, A, , B, Male, 1, not a date, T]")
                            .arg(i + 2)
                            .arg(i));
    EXPECT_EQ(m[5], "bad.csv: 9 rows: 1 imported, 8 failed.");
    EXPECT_EQ(m[6],
              "Imported 1 new row; 8 rows failed.\n8 rows of bad.csv failed (rows 2, 3, 4, "
              "\u2026): The response time not a date is not in the survey platform's format, e.g. "
              "2024-02-05T09:06:00Z. Import the platform's original export.");
    EXPECT_EQ(log().size(), 8);
    EXPECT_EQ(surveyBox().length(), 1u);
}

// Times with more fraction digits than the store keeps (seven, as some platforms write
// them; before 1970 too, and in the fast, the general and the compact reading): after a
// restart the same file is found stored, and the box and its export are as before.
TEST_F(ImportTest, SubMillisecondTimesAreFoundStoredAfterARestart) {
    KORVELA_SKIP_WITHOUT_NAMED_ZONES();  // London's rules of 1969
    m_picker.files = fixtureFiles({"sub_millisecond_times.csv"});
    runImport();
    EXPECT_EQ(messages(), QStringList{"Imported 4 rows: 1 student on 2 days from 31 Dec 1969 "
                                      "to 1 Mar 2024."});
    const QStringList before = stored();
    EXPECT_EQ(before,
              (QStringList{"1|A lot|Hill School|7|Ann||Lee|Female|2|2024-03-01T09:15:00.123Z "
                           "@2024-03-01T09:15:00.123Z|Submitted",
                           "2|Quite a bit|Hill School|7|Ann||Lee|Female|2|2024-03-01T09:15:00.123Z "
                           "@2024-03-01T09:15:00.123Z|Submitted",
                           // London kept summer time all winter in 1969
                           "3|A little bit|Hill School|7|Ann||Lee|Female|2|1969-12-31T23:59:59.999 "
                           "@1969-12-31T22:59:59.999Z|Submitted",
                           "4|Not at all|Hill School|7|Ann||Lee|Female|2|2024-03-01T08:15:00.000Z "
                           "@2024-03-01T08:15:00.000Z|Submitted"}));
    const std::string exportBefore = rawdata::rawDataCsv(surveyBox().values());

    reopenStore();
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(rawdata::rawDataCsv(surveyBox().values()), exportBefore);

    delete ui::MessageBarHost::of(m_page);
    runImport();
    EXPECT_EQ(dataset_test::summaryOpened(messages(), "sub_millisecond_times.csv"),
              (QStringList{"sub_millisecond_times.csv: 4 rows: 0 imported, 4 already stored.",
                           "Imported 0 new rows; 4 rows were already stored."}));
    EXPECT_EQ(stored(), before);
}

// A store that cannot write (a full disk) would refuse every later row too: the import
// stops at once and keeps what was stored before.
TEST_F(ImportTest, AWriteFailureStopsTheImportAndKeepsWhatWasStored) {
    appStore().box(boxes::kSurveyResponses, surveyResponseType()).close();
    appStore().setFileSystem(dataset_test::failingWrites("surveyresponses", 1));
    appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
    appStore().setFileSystem(store::nativeFileSystem());

    m_picker.files = fixtureFiles({"second.csv", "lf_only.csv", "cases.csv"});
    runImport();
    EXPECT_EQ(
        dataset_test::summaryOpened(messages(), "second.csv, lf_only.csv and cases.csv"),
        (QStringList{"Failed to import data: Cannot write (test): No space left on device",
                     "second.csv: 2 rows imported.",
                     "lf_only.csv: the import stopped in this file, after 0 rows imported.",
                     "Imported 2 new rows before the import stopped; the rest was not imported."}));
    EXPECT_EQ(surveyBox().length(), 2u);
    reopenStore();
    EXPECT_EQ(surveyBox().length(), 2u);
}

TEST_F(ImportTest, DialogOutcomesAndAnUnusableBoxEndTheImportWithOneMessage) {
    struct Case {
        const char* name;
        std::function<void(testsupport::FakeFilePicker&)> prepare;
        QString message;
    };
    const std::vector<Case> cases = {
        {"cancelled", [](testsupport::FakeFilePicker& p) { p.files.reset(); },
         "No files selected."},
        {"dialog fails", [](testsupport::FakeFilePicker& p) { p.error = "cannot read x.csv"; },
         "Failed to import data: cannot read x.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete ui::MessageBarHost::of(m_page);
        m_picker.error.clear();
        m_picker.files = fixtureFiles({"second.csv"});
        c.prepare(m_picker);
        runImport();
        EXPECT_EQ(messages(), QStringList{c.message});
        EXPECT_EQ(surveyBox().length(), 0u);
    }

    // The box open with another value type cannot serve the import.
    delete ui::MessageBarHost::of(m_page);
    m_picker.error.clear();
    appStore().closeAll();
    appStore().openBox(boxes::kSurveyResponses);
    m_picker.files = fixtureFiles({"second.csv"});
    runImport();
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].startsWith("Failed to import data: ")) << messages()[0].toStdString();
    EXPECT_GT(messages()[0].size(), QStringLiteral("Failed to import data: ").size());
}

TEST_F(ImportTest, ImportOpensTheBoxWhenItIsClosed) {
    appStore().box(boxes::kSurveyResponses, surveyResponseType()).close();
    m_picker.files = fixtureFiles({"second.csv"});
    runImport();
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Imported 2 rows: 1 student on 3 Jul 2024.")});
    EXPECT_EQ(surveyBox().length(), 2u);
}

TEST(ResponseTime, AcceptsTheGrammarAndRejectsEverythingElse) {
    // TZ=Europe/London: March is GMT, so local and UTC clocks agree; the "Z" tells them apart.
    const std::vector<std::pair<const char*, const char*>> accepted = {
        {"2024-03-01", "2024-03-01T00:00:00.000"},
        {"2024-03-01 09:15:00", "2024-03-01T09:15:00.000"},
        {"2024-03-01T09:15:00.000Z", "2024-03-01T09:15:00.000Z"},
        {"20240301T091500", "2024-03-01T09:15:00.000"},
        {"20240301", "2024-03-01T00:00:00.000"},
        {"2024-03-01T09", "2024-03-01T09:00:00.000"},
        {"2024-03-01T0915", "2024-03-01T09:15:00.000"},
        {"2024-03-01T09:15:00,5z", "2024-03-01T09:15:00.500Z"},
        // To the millisecond the store keeps, towards the earlier one, before 1970 too.
        {"2024-03-01T09:15:00.1234567Z", "2024-03-01T09:15:00.123Z"},
        {"2024-03-01T09:15:00.000001Z", "2024-03-01T09:15:00.000Z"},
        {"2024-03-01T09:15:00.9999Z", "2024-03-01T09:15:00.999Z"},
        {"1969-12-31T23:59:59.9995Z", "1969-12-31T23:59:59.999Z"},
        {"1969-12-31T23:59:59.0001Z", "1969-12-31T23:59:59.000Z"},
        {"1969-12-31 23:59:59.0001", "1969-12-31T23:59:59.000"},
        {"2024-03-01 09:15:00 +0130", "2024-03-01T07:45:00.000Z"},
        {"2024-03-01T09:15:00-05", "2024-03-01T14:15:00.000Z"},
        {"2024-03-01T23:30:00-01:00", "2024-03-02T00:30:00.000Z"},
        {"2024-03-01T09:15Z", "2024-03-01T09:15:00.000Z"},
        {"2024-03-01Z", "2024-03-01T00:00:00.000Z"},
        {"+2024-03-01", "2024-03-01T00:00:00.000"},
        {"002024-03-01", "2024-03-01T00:00:00.000"},
        {"2024-02-29", "2024-02-29T00:00:00.000"},
        {"2024-07-01T09:15:00", "2024-07-01T09:15:00.000"},
        {"2024-03-01 09:15:00.5", "2024-03-01T09:15:00.500"},
        {"2024-12-31T23:59:59,9999999z", "2024-12-31T23:59:59.999Z"},
        {"2024-03-01T09:15:00 Z", "2024-03-01T09:15:00.000Z"},
        {"2024-03-01T09:15:00.25+01:00", "2024-03-01T08:15:00.250Z"},
    };
    for (const auto& [text, iso] : accepted) {
        EXPECT_EQ(valuetext::isoDateTime(rawdata::parseResponseTime(text)), iso) << text;
    }
    const char* rejected[] = {
        "01/03/2024",
        "2024-3-1",
        "2024-03-01T9:15",
        "2024-03-01T09:15:00.",
        "2024-13-01",
        "2024-02-30",
        "2023-02-29",
        "2024-03-01T24:00:00",
        "2024-03-01T09:60",
        " 2024-03-01",
        "2024-03-01T09:15:00Zjunk",
        "",
        "2024",
        "2024-03-01T09:15:00+1",
        "2024-03-01 ",
        "2024-03-01T09:15:00+25:00",
        "2024-03-01T09:15:00.Z",
        "2024-03-01X09:15:00",
        "2024-03-01T09:15:0a",
        "2024-02-30T09:15:00Z",
        "2024-03-01T09:15:60Z",
        "2024-03-01T09:15:00ZZ",
        "2024-03-01T09:15:00.5.5",
        "202a-03-01T09:15:00",
        "2024-03-0/T09:15:00",
        "2024-03-01T0:15:00Z",
        "2024-03-01T09:1;:00",
    };
    expectInvalidDates(rejected);
    // A local value is the machine's local time: 09:15 in July (BST) is 08:15 UTC.
    EXPECT_EQ(valuetext::isoDateTime(
                  {rawdata::parseResponseTime("2024-07-01 09:15").microsSinceEpoch, true}),
              "2024-07-01T08:15:00.000Z");
}

// A file's reader keeps the last minute it read: whatever time came before, each reads as
// it does alone. Pairs that share their first 16 bytes and differ after them, across
// London's clock changes too.
TEST(ResponseTimeReader, ReadsEveryTimeAsItReadsAloneWhateverCameBefore) {
    const std::vector<std::string> texts = {
        "2024-03-01T09:15:00",
        "2024-03-01T09:15:07",
        "2024-03-01 09:15:59.999",
        "2024-03-01T09:15:30Z",
        "2024-03-01T09:15:30z",
        "2024-03-01T09:15:00,5",
        "2024-03-01T09:15:60",
        "2024-03-01T09:15:0",
        "2024-03-01T09:15",
        "2024-03-01T09:15:5x",
        "2024-03-01T09:15:00+01:00",
        "2024-03-01T09:15:00 Z",
        "2024-03-01T09:15:45.5Zjunk",
        "2024-03-01T09:15:00.",
        "2024-03-01T09:15:00.1234567Z",
        "2024-03-01T09:15:59.999Z",
        "2024-03-01T09:15:00.12",
        "2024-03-01T09:15:00.1234",
        "2024-03-01T09:15:00.123x",
        "2024-03-01T09:16:00",
        "2024-03-02T09:15:00",
        "2024-03-31T00:59:59",
        "2024-03-31T01:30:00",
        "2024-03-31T01:30:10Z",
        "2024-03-31T02:00:00",
        "2024-10-27T01:30:00",
        "2024-10-27T01:30:45",
        "2024-10-27T01:30:45Z",
        "2024-10-27T01:59:59.999",
        "2024-10-27T02:00:00.001",
        "2024-03-31T01:00:30.250",
        // London's offset went from -0:01:15 to 0 within this minute of its clock.
        "1847-12-01T00:00:10",
        "1847-12-01T00:00:50.500",
        "2024-02-29T23:59:59",
        "2023-02-29T00:00:00",
        "20240301T091500",
        "2024-03-01",
        "",
        "2024-03-01T09:15:00ZZ",
    };
    for (const std::string& first : texts) {
        for (const std::string& second : texts) {
            rawdata::ResponseTimeReader reader;
            EXPECT_EQ(reader.read(first), rawdata::readResponseTime(first)) << first;
            EXPECT_EQ(reader.read(second), rawdata::readResponseTime(second))
                << first << " then " << second;
        }
    }
}

// The import reads a time in the last one's minute from the cell's bytes: it must still be
// the cell's text, unquoted and trimmed, that is read.
TEST(ResponseTimeReader, TheImportReadsEachCellAsItsTrimmedText) {
    const std::vector<std::pair<std::string, const char*>> cells = {
        {"2024-03-01T09:15:00", "2024-03-01T09:15:00"},
        {"2024-03-01T09:15:07 ", "2024-03-01T09:15:07"},
        {"\"2024-03-01T09:15:08\"", "2024-03-01T09:15:08"},
        {"\"2024-03-01T09:15:09 \"", "2024-03-01T09:15:09"},
        {"2024-03-01T09:15:60", nullptr},
        {"2024-03-01T09:15:10Z", "2024-03-01T09:15:10Z"},
        {" 2024-03-01T09:15:11", "2024-03-01T09:15:11"},
        {"2024-03-01T09:15:12.5", "2024-03-01T09:15:12.5"},
        {"2024-03-01T09:15:1", nullptr},
    };
    QByteArray file = "h\r\n";
    for (const auto& [cell, time] : cells)
        file += QByteArray("q,A,S,7,F,,L,M,1,") + cell.c_str() + ",T\r\n";
    const rawdata::FileResult r = rawdata::processFileBytes(file);
    std::size_t record = 0;
    std::size_t failed = 0;
    for (const auto& [cell, time] : cells) {
        if (!time) {
            ++failed;
            continue;
        }
        ASSERT_LT(record, r.records.size());
        EXPECT_EQ(r.records[record++]->responseTime(), rawdata::readResponseTime(time)) << cell;
    }
    EXPECT_EQ(record, r.records.size());
    EXPECT_EQ(r.failures.size(), failed);
}

// A failed row's text is whole up to 300 characters, brackets included; a longer one is
// cut to 299 and "…".
TEST(FailedRowText, IsCutTo300Characters) {
    for (int length : {299, 300, 301, 1000}) {
        SCOPED_TRACE(length);
        const QString start = QStringLiteral("[q, A, S, 7, A, , L, F, 1, bad, T");
        const QString full = start + QString(length - start.size() - 1, 'x') + QLatin1Char(']');
        ASSERT_EQ(full.size(), length);
        const QByteArray row = full.mid(1, full.size() - 2)
                                   .replace(QStringLiteral(", "), QStringLiteral(","))
                                   .toUtf8();
        const rawdata::FileResult r = rawdata::processFileBytes("h\r\n" + row);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_EQ(r.failures[0].text, length <= 300 ? full : full.left(299) + QChar(0x2026));
    }
}

// The system picker hands over paths, unread; the import reads each file when its turn comes.
TEST(SystemFilePickerTest, HandsOverEveryFileByPath) {
    QTemporaryDir dir;
    const QByteArray first("h1,h2\r\n1,2\r\n");
    QByteArray second("\xff\xfe binary \0 bytes", 17);
    auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    writeFile(dir.filePath("a.csv"), first);
    writeFile(dir.filePath("b.CSV"), second);
    const QList<ui::PickedFile> files =
        ui::SystemFilePicker::filesAt({dir.filePath("a.csv"), dir.filePath("b.CSV")});
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].name, "a.csv");
    EXPECT_EQ(files[0].path, dir.filePath("a.csv"));
    EXPECT_TRUE(files[0].content.isEmpty());
    EXPECT_EQ(files[1].name, "b.CSV");
    EXPECT_EQ(files[1].path, dir.filePath("b.CSV"));
}

TEST(SystemFilePickerTest, AnUnreadableFileNamesItself) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.csv");
    try {
        rawdata::ImportFileText file(missing);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("gone.csv"), std::string::npos) << e.what();
    }
}

TEST(Decoding, Utf8WhenValidElseWindows1252) {
    struct Case {
        QByteArray bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"\xEF\xBB\xBFJos\xC3\xA9", "Jos\xC3\xA9"},                // byte-order mark dropped
        {"Zo\xE9", "Zo\xC3\xA9"},                                  // Latin-1 é
        {"\xC3\xA9 and \xE9", "\xC3\x83\xC2\xA9 and \xC3\xA9"},    // mixed: every byte a character
        {"\xEF\xBB\xBF\xE9", "\xC3\xAF\xC2\xBB\xC2\xBF\xC3\xA9"},  // a BOM in a Latin-1 file stays
        {"O\x92Neil \x80\x81", "O\xE2\x80\x99Neil \xE2\x82\xAC\xC2\x81"},  // Windows-1252
    };
    for (const Case& c : cases)
        EXPECT_EQ(rawdata::decodeText(c.bytes), c.text) << c.bytes.toStdString();
    EXPECT_EQ(rawdata::readerSettings("a\nb").eol, "\n");
    EXPECT_EQ(rawdata::readerSettings("a\r\nb\nc").eol, "\r\n");
    EXPECT_EQ(rawdata::readerSettings("abc").eol, "\r\n");
}

}  // namespace
