// A student's report: saved as PDF into Downloads and printed through the print seam, read
// back by a real PDF reader (poppler's pdftotext, pdfinfo and pdftoppm).
#include "charts/student_report.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

#include "charts/emo_wellbeing_stats.h"
#include "dataset_test_support.h"
#include "screens/my_data_page.h"
#include "support/pdf_reader.h"
#include "ui/print_dialog.h"

namespace {

using dataset_test::RowSpec;

// What a reader sees of a PDF: its text, its page count, and how much of page 1 is ink.
struct ReadBack {
    QString text;
    int pages = 0;
    double inkShare = 0;  // of the pixels of page 1, those clearly darker than white
};

ReadBack readPdf(const QString& path) {
    ReadBack r;
    r.text = runPdfTool("pdftotext", {"-layout", path, "-"});
    const QString info = runPdfTool("pdfinfo", {path});
    for (const QString& line : info.split('\n'))
        if (line.startsWith("Pages:")) r.pages = line.mid(6).trimmed().toInt();
    const QString prefix = path + "-page";
    runPdfTool("pdftoppm",
               {"-r", "30", "-gray", "-f", "1", "-l", "1", "-singlefile", path, prefix});
    const QImage page(prefix + ".pgm");
    if (page.isNull()) {
        ADD_FAILURE() << "no page rendered";
        return r;
    }
    qint64 ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 200) ++ink;
    r.inkShare = static_cast<double>(ink) / (page.width() * page.height());
    return r;
}

// Prints into a PDF file instead of asking the system; or cancels, as the user may.
class PdfPrinterChooser : public ui::PrinterChooser {
public:
    explicit PdfPrinterChooser(QString path) : m_path(std::move(path)) {
        ui::setPrinterChooser(this);
    }
    ~PdfPrinterChooser() override { ui::setPrinterChooser(nullptr); }
    std::unique_ptr<QPagedPaintDevice> choosePrinter(QWidget*, const QString& name) override {
        ++asked;
        documentName = name;
        if (cancel) return nullptr;
        return std::make_unique<QPdfWriter>(m_path);
    }
    bool cancel = false;
    int asked = 0;
    QString documentName;

private:
    QString m_path;
};

class StudentReportTest : public dataset_test::StoreTest {
protected:
    // Anna Smith: three weekly sittings with the scores 4, 1 and -5; at the latest she
    // answered each measure differently; another student shares the box.
    static void addAnna() {
        std::vector<RowSpec> rows;
        const std::int64_t week = 7 * 24 * 60;
        const std::int64_t scores[] = {4, 1, -5};
        const char* latestAnswers[] = {"A lot", "Quite a bit", "A little bit", "Not at all",
                                       "A lot", "Quite a bit", "A little bit"};
        const char* questions[] = {"7", "8", "9", "10", "11", "12", "13"};
        for (int s = 0; s < 3; ++s) {
            for (int q = 0; q < 7; ++q) {
                RowSpec r = dataset_test::answerRow(
                    questions[q], s == 2 ? latestAnswers[q] : "A lot", scores[s], s * week + q);
                r.first = "Anna";
                r.last = "Smith";
                r.yearGroup = "9";
                rows.push_back(r);
            }
        }
        RowSpec other = dataset_test::answerRow("10", "Quite a bit", 7, 0);
        other.first = "Zed";
        other.last = "Other";
        rows.push_back(other);
        importRows(rows);
    }
    static QPushButton* buttonOf(const QWidget* page, const char* objectName) {
        return page->findChild<QPushButton*>(QString::fromLatin1(objectName));
    }
    QTemporaryDir m_out;
};

void expectAnnasReport(const ReadBack& pdf) {
    const QString text = pdf.text.simplified();
    EXPECT_EQ(pdf.pages, 1);
    for (const char* expected :
         {"Anna Smith", "Year 9", "Hill School", "Female", "3 sittings, from 5/3/2024 to 19/3/2024",
          "Latest score: -5 on 19/3/2024, below the follow-up threshold (-1)",
          "Change since the previous sitting: -6 (from 1 on 12/3/2024)", "Emotional Wellbeing",
          "Follow-up threshold (-1)", "School Enjoyment", "Exercise", "Focus", "Sleep",
          "Getting Along With Friends", "Getting Along With Students", "Getting Along With Family",
          // Three sittings: the small charts say they hold all three, not "the last 7".
          "Answers over all 3 responses so far", "Answers at the latest sitting (19/3/2024)",
          "Confidential: student wellbeing data", "Page 1 of 1"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    // The latest answers beside their measures on one line of the table.
    const QStringList lines = pdf.text.split('\n');
    for (const auto& [measure, answer] : {std::pair{"School Enjoyment", "A lot"},
                                          {"Exercise", "Quite a bit"},
                                          {"Focus", "A little bit"},
                                          {"Sleep", "Not at all"},
                                          {"Getting Along With Students", "Quite a bit"},
                                          {"Emotional wellbeing \\(BEES score\\)", "-5"}}) {
        const QRegularExpression row(
            QString("(^|\\s)%1\\s+%2(\\s|$)")
                .arg(QString::fromUtf8(measure), QString::fromUtf8(answer)));
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const QString& l) { return row.match(l).hasMatch(); }))
            << measure << ": " << answer;
    }
    EXPECT_FALSE(text.contains("Zed"));
    EXPECT_GT(pdf.inkShare, 0.01);
}

TEST_F(StudentReportTest, SavedAsPdfIntoDownloadsUnderTheStudentsName) {
    testsupport::Installed<testsupport::RecordingSaver> saver;
    addAnna();
    auto* menu = new MyDataPage(QStringLiteral("  anna   SMITH "));
    m_stack->push(menu);
    const QString message = runUntilMessage([menu] { buttonOf(menu, "SaveReportPdf")->click(); });
    // Named as the pickers write the student, whatever form the menu was handed.
    EXPECT_EQ(message, "Saved the report as PDF.\n/downloads/Anna Smith - wellbeing report.pdf");
    ASSERT_EQ(saver.written.count("Anna Smith - wellbeing report.pdf"), 1u);
    EXPECT_EQ(saver.lastMimeType, "application/pdf");
    const QString path = m_out.filePath("report.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(saver.written["Anna Smith - wellbeing report.pdf"]);
    file.close();
    KORVELA_SKIP_WITHOUT_PDF_READER();
    const ReadBack pdf = readPdf(path);
    if (qEnvironmentVariableIsSet("KORVELA_KEEP_PDF")) QFile::copy(path, "/tmp/h29/anna.pdf");
    expectAnnasReport(pdf);
}

TEST_F(StudentReportTest, PrintedThroughThePrintDialog) {
    addAnna();
    const QString path = m_out.filePath("printed.pdf");
    PdfPrinterChooser printer(path);
    auto* menu = new MyDataPage(QStringLiteral("Anna Smith"));
    m_stack->push(menu);

    printer.cancel = true;
    buttonOf(menu, "PrintReport")->click();
    settle(100);
    EXPECT_EQ(printer.asked, 1);
    EXPECT_FALSE(QFile::exists(path));

    printer.cancel = false;
    const QString message = runUntilMessage([menu] { buttonOf(menu, "PrintReport")->click(); });
    EXPECT_EQ(message, "Sent the report to the printer.");
    EXPECT_EQ(messages(), QStringList({"Sent the report to the printer."}));  // none on cancel
    EXPECT_EQ(printer.documentName, "Anna Smith - wellbeing report");
    KORVELA_SKIP_WITHOUT_PDF_READER();
    expectAnnasReport(readPdf(path));
}

// The statistics screen's report: counts, low-band numbers, the year-group chart and the
// pies, read back from the PDF.
TEST_F(StudentReportTest, YearGroupReportFromTheStatisticsScreen) {
    testsupport::Installed<testsupport::RecordingSaver> saver;
    addAnna();  // year 9, a girl averaging 0 (moderate); Zed, year 7, a girl at 7 (high)
    RowSpec bob = dataset_test::answerRow("10", "A lot", -5, 0);
    bob.first = "Bob";
    bob.last = "Low";
    bob.yearGroup = "9";
    bob.sex = "Male";
    importRows({bob});
    createDatasets();
    auto* stats = pushLoaded(new EmoWellbeingStats);
    const QString message =
        runUntilMessage([stats] { stats->findChild<QPushButton*>("saveStatsReport")->click(); });
    EXPECT_EQ(message, "Saved the report as PDF.\n/downloads/wellbeing_report.pdf");
    ASSERT_EQ(saver.written.count("wellbeing_report.pdf"), 1u);
    const QString path = m_out.filePath("year.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(saver.written["wellbeing_report.pdf"]);
    file.close();

    KORVELA_SKIP_WITHOUT_PDF_READER();
    const ReadBack pdf = readPdf(path);
    EXPECT_EQ(pdf.pages, 1);
    EXPECT_GT(pdf.inkShare, 0.01);
    const QString text = pdf.text.simplified();
    for (const char* expected :
         {"Emotional Wellbeing by Year Group",
          // It stands on its own: what the data covers, what the bands mean and use.
          "Responses from ", "Bands: Low: below \u22121; Moderate: \u22121 to 3; High: above 3.",
          "The bands use each student's average BEES score over all their sittings.",
          "Year 7: 0 students in the low band \u00B7 Males: Low 0 \u00B7 Moderate 0 \u00B7 High 0 "
          "\u00B7 Females: Low 0 \u00B7 Moderate 0 \u00B7 High 1 \u00B7 Other or not stated: Low 0 "
          "\u00B7 Moderate 0 \u00B7 High 0",
          "Year 9: 1 student in the low band \u00B7 Males: Low 1 \u00B7 Moderate 0 \u00B7 High 0 "
          "\u00B7 Females: Low 0 \u00B7 Moderate 1 \u00B7 High 0 \u00B7 Other or not stated: Low 0 "
          "\u00B7 Moderate 0 \u00B7 High 0",
          // Each year group's heading counts its students, as its three pies add up to (the
          // reader may set the second heading's count on the line below).
          "Year 7 \u00B7 1 student", "Year 9 \u00B7", "2 students", "Year 9 Other or not stated",
          "Average wellbeing by year group and sex", "Left bar: males \u00B7 right bar: females",
          "Averaged BEES Score", "Follow-up threshold (-1)", "Year 7 Males", "Year 7 Females",
          "Year 9 Males", "Year 9 Females", "Missing data", "100%",
          "Confidential: student wellbeing data", "Page 1 of 1"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
}

TEST(StudentReport, HeaderSaysWhatAMeetingNeeds) {
    student_report::Report r;
    r.name = "Anna Smith";
    r.madeOn = QDate(2026, 12, 17);
    EXPECT_EQ(
        student_report::headerLines(r),
        QStringList({"No year group", "No sitting with a wellbeing score", "Made on 17/12/2026"}));
    EXPECT_EQ(student_report::fileBaseName("Anna/Smith?"), "Anna_Smith_ - wellbeing report");
}

}  // namespace
