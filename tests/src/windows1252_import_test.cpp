// Files saved as Windows-1252 by a spreadsheet: bytes 0x80-0x9F are its typographic
// characters, not invisible controls. TZ=Europe/London.
#include "import_test_support.h"
#include "support/patience.h"
#include "support/wait_for.h"

// Readable failure output for texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace import_test;

// Eleven columns; the rows built below have to keep this order.
const QByteArray kHeader =
    "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,BeesScore,"
    "ResponseTime,ResponseTimeType\r\n";

// One row with `byte` inside every text field.
QByteArray rowWithByteInEveryText(char byte) {
    QByteArray row;
    // The first eight columns in header order, each ending in the byte. With the type that makes
    // nine fields; score and time stay plain so that they still parse.
    for (const char* field : {"q", "answer", "school", "year", "first", "middle", "last", "sex"})
        row += QByteArray(field) + byte + ',';
    return row + "2,2024-07-01T09:15:00Z,type" + byte;
}

// The row that rowWithByteInEveryText should become, in the form stored() gives: fields joined by
// "|", with ch where the byte was. The two functions must list the same fields in the same order.
QString storedRowWith(const QString& ch) {
    QStringList fields;
    for (const char* field : {"q", "answer", "school", "year", "first", "middle", "last", "sex"})
        fields << QLatin1String(field) + ch;
    return fields.join(u'|') +
           QStringLiteral("|2|2024-07-01T09:15:00.000Z @2024-07-01T09:15:00.000Z|type") + ch;
}

class Windows1252ImportTest : public ImportTest {
protected:
    // Runs the page's raw export and waits for its callback before taking the file. If the
    // callback does not come in time, the EXPECT fails the test.
    QByteArray exportRaw() {
        bool done = false;
        exportRawData(m_page, [&done] { done = true; });
        waitFor([&] { return done; });
        EXPECT_TRUE(done);
        return m_saver.written[QStringLiteral("raw_data.csv")];  // as written: mark and all
    }

    testsupport::Installed<testsupport::RecordingSaver> m_saver;
};

TEST_F(Windows1252ImportTest, TypographicBytesBecomeTheirCharactersInEveryTextField) {
    struct Case {
        const char* what;
        char byte;
        const char* utf8;  // what the store holds
    };
    // Each byte is followed by a comma or the end of the file, where none of them is valid UTF-8,
    // so the file cannot be taken for that. The two undefined bytes keep their number: 0x81
    // becomes U+0081, in UTF-8 C2 81.
    const Case cases[] = {
        {"right single quote (apostrophe)", '\x92', "\xE2\x80\x99"},
        {"left single quote", '\x91', "\xE2\x80\x98"},
        {"left double quote", '\x93', "\xE2\x80\x9C"},
        {"right double quote", '\x94', "\xE2\x80\x9D"},
        {"en dash", '\x96', "\xE2\x80\x93"},
        {"em dash", '\x97', "\xE2\x80\x94"},
        {"euro sign", '\x80', "\xE2\x82\xAC"},
        {"ellipsis", '\x85', "\xE2\x80\xA6"},
        {"S caron", '\x8A', "\xC5\xA0"},
        {"s caron", '\x9A', "\xC5\xA1"},
        {"Z caron", '\x8E', "\xC5\xBD"},
        {"z caron", '\x9E', "\xC5\xBE"},
        {"Y diaeresis", '\x9F', "\xC5\xB8"},
        {"undefined 0x81 stays a control", '\x81', "\xC2\x81"},
        {"undefined 0x9D stays a control", '\x9D', "\xC2\x9D"},
        {"e acute as in Latin-1", '\xE9', "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that the import counts one new row and the store holds that
        // row alone.
        surveyBox().clear();
        m_picker.files = QList<ui::PickedFile>{
            {QStringLiteral("saved.csv"), kHeader + rowWithByteInEveryText(c.byte)}};
        runImport();
        EXPECT_EQ(messages().last(), "Imported 1 row: 1 student on 1 Jul 2024.");
        EXPECT_EQ(stored(), QStringList{storedRowWith(QString::fromUtf8(c.utf8))});
    }
}

TEST_F(Windows1252ImportTest, ASpreadsheetSavedFileMatchesThePlatformsOwnExport) {
    // The same student, once from the platform (UTF-8) and once saved by the spreadsheet.
    m_picker.files = fixtureFiles({"windows1252.csv", "windows1252_as_utf8.csv"});
    runImport();
    // The second file's rows read exactly as the first's: they are found already stored.
    const QStringList rows = stored();
    // Two files of two rows leave two rows: the second file's are recognised by their decoded
    // text, although the bytes differ.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(dataset_test::summaryOpened(messages(), "windows1252.csv and windows1252_as_utf8.csv")
                  .last(),
              "Imported 2 new rows; 2 rows were already stored.");
    EXPECT_TRUE(
        rows[0].contains(QString::fromUtf8("St Mary\u2019s|9|Se\u00E1n|\u2013|O\u2019Neil")))
        << rows[0].toStdString();
}

TEST_F(Windows1252ImportTest, ExportThenImportChangesNothing) {
    m_picker.files = fixtureFiles({"windows1252.csv"});
    runImport();
    const QStringList before = stored();
    // Without this, two empty lists would compare equal at the end and the test would pass on
    // nothing.
    ASSERT_EQ(before.size(), 2);
    const QByteArray exported = exportRaw();
    // Cleared after the export is taken, so that what is compared can come from the exported file
    // alone, not from rows left in the store.
    surveyBox().clear();
    m_picker.files = QList<ui::PickedFile>{{QStringLiteral("raw_data.csv"), exported}};
    runImport();
    EXPECT_EQ(stored(), before);
}

}  // namespace
