// "Save Reports for This List" on "Changes Since Last Survey": one PDF of the students
// shown, read back by a real PDF reader (poppler's pdftotext and pdfinfo).
#include "charts/follow_up_pack.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>

#include "charts/wellbeing_changes_page.h"
#include "dataset_test_support.h"
#include "support/pdf_reader.h"
#include "ui/card_list.h"

namespace {

using dataset_test::RowSpec;

// The text of each page of a PDF, as a reader lays it out.
QStringList pagesOf(const QByteArray& pdf, const QTemporaryDir& dir) {
    const QString path = dir.filePath("pack.pdf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return {};
    }
    file.close();
    int pages = 0;
    for (const QString& line : runPdfTool("pdfinfo", {path}).split('\n'))
        if (line.startsWith("Pages:")) pages = line.mid(6).trimmed().toInt();
    QStringList out;
    for (int i = 1; i <= pages; ++i)
        out << runPdfTool("pdftotext", {"-layout", "-f", QString::number(i), "-l",
                                        QString::number(i), path, "-"});
    return out;
}

QString firstLine(const QString& page) {
    for (const QString& line : page.split('\n'))
        if (!line.trimmed().isEmpty()) return line.simplified();
    return {};
}

bool hasLine(const QString& text, const QString& pattern) {
    const QRegularExpression re(pattern);
    for (const QString& line : text.split('\n'))
        if (re.match(line).hasMatch()) return true;
    return false;
}

const QString kToday = QDate::currentDate().toString(Qt::ISODate);
const QString kPackName = "Wellbeing follow-up " + kToday + ".pdf";

class FollowUpPackTest : public dataset_test::StoreTest {
protected:
    // A sitting of one student: the seven measures answered, each row with the score, on
    // 5/3/2024 (week 0) or 19/3/2024 (week 2).
    static void addSitting(std::vector<RowSpec>& rows, const char* first, const char* last,
                           const char* year, int week, std::int64_t bees) {
        for (const char* q : {"7", "8", "9", "10", "11", "12", "14"}) {
            RowSpec r = dataset_test::answerRow(q, "Quite a bit", bees, week * 7 * 24 * 60);
            r.first = QString::fromLatin1(first);
            r.last = QString::fromLatin1(last);
            r.yearGroup = QString::fromLatin1(year);
            rows.push_back(r);
        }
    }
    // Listed by the default criteria, in this order: Dee Ray fell 9 (5 to -4), Ann Lee fell
    // 7 (6 to -1), Bo Ek low at his only sitting. Cy Fox is fine.
    static void addClass() {
        std::vector<RowSpec> rows;
        addSitting(rows, "Ann", "Lee", "7", 0, 6);
        addSitting(rows, "Ann", "Lee", "7", 2, -1);
        addSitting(rows, "Bo", "Ek", "8", 2, -3);
        addSitting(rows, "Cy", "Fox", "8", 2, 2);
        addSitting(rows, "Dee", "Ray", "9", 0, 5);
        addSitting(rows, "Dee", "Ray", "9", 2, -4);
        importRows(rows);
    }
    // Clicks the button and waits for its message; the pack's pages, read back.
    QStringList savePack(WellbeingChangesPage* page, const testsupport::RecordingSaver& saver,
                         QString* message = nullptr) {
        const QString said = runUntilMessage([page] { page->saveReportsButton()->click(); });
        if (message) *message = said;
        const auto file = saver.written.find(kPackName);
        if (file == saver.written.end()) {
            ADD_FAILURE() << "no pack saved: " << said.toStdString();
            return {};
        }
        return pagesOf(file->second, m_out);
    }
    QTemporaryDir m_out;
};

TEST_F(FollowUpPackTest, CoverListsTheStudentsThenEachReportStartsAPage) {
    KORVELA_SKIP_WITHOUT_PDF_READER();
    testsupport::Installed<testsupport::RecordingSaver> saver;
    addClass();
    auto* page = pushLoaded(new WellbeingChangesPage);
    ASSERT_EQ(page->list()->count(), 3);
    QString message;
    const QStringList pages = savePack(page, saver, &message);
    EXPECT_EQ(message, "Saved the reports of 3 students as PDF.\n/downloads/" + kPackName);
    EXPECT_EQ(saver.lastMimeType, "application/pdf");
    ASSERT_EQ(pages.size(), 4);

    const QString cover = pages[0];
    const QDate today = QDate::currentDate();
    for (const QString& expected :
         {QString("Wellbeing follow-up"),
          QString("Made on %1/%2/%3").arg(today.day()).arg(today.month()).arg(today.year()),
          QString("Listed: fell by at least 3 points since the previous sitting, or low (below "
                  "-1) at the latest sitting"),
          QString("Year group: All year groups"), QString("Search: none"),
          QString("3 students, each with a report on the pages after this list"),
          QString("Confidential: student wellbeing data"), QString("Page 1 of 4")})
        EXPECT_TRUE(cover.simplified().contains(expected)) << expected.toStdString();
    // Each student on one line: year group, previous and latest score, change and reason.
    for (
        const char* row :
        {R"(Dee Ray\s+Year 9\s+5 on 5/3/2024\s+-4 on 19/3/2024\s+-9\s+fell 9, low at the latest sitting)",
         R"(Ann Lee\s+Year 7\s+6 on 5/3/2024\s+-1 on 19/3/2024\s+-7\s+fell 7\s*$)",
         R"(Bo Ek\s+Year 8\s+\x{2014}\s+-3 on 19/3/2024\s+\x{2014}\s+low at the latest sitting)"})
        EXPECT_TRUE(hasLine(cover, row)) << row;
    EXPECT_LT(cover.indexOf("Dee Ray"), cover.indexOf("Ann Lee"));  // in list order
    EXPECT_LT(cover.indexOf("Ann Lee"), cover.indexOf("Bo Ek"));
    EXPECT_FALSE(cover.contains("Cy Fox"));

    // Then one page per student, each report from that student's own rows.
    const struct {
        const char* name;
        const char* sittings;
        const char* latest;
    } reports[] = {{"Dee Ray", "2 sittings, from 5/3/2024 to 19/3/2024", "Latest score: -4"},
                   {"Ann Lee", "2 sittings, from 5/3/2024 to 19/3/2024", "Latest score: -1"},
                   {"Bo Ek", "1 sitting, on 19/3/2024", "Latest score: -3"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(reports[i].name);
        const QString text = pages[i + 1].simplified();
        EXPECT_TRUE(firstLine(pages[i + 1]).startsWith(reports[i].name))
            << firstLine(pages[i + 1]).toStdString();
        EXPECT_TRUE(text.contains("Wellbeing report"));
        EXPECT_TRUE(text.contains(reports[i].sittings));
        EXPECT_TRUE(text.contains(reports[i].latest));
        EXPECT_TRUE(text.contains(QString("Page %1 of 4").arg(i + 2)));
        for (const auto& other : reports)
            if (&other != &reports[i]) {
                EXPECT_FALSE(text.contains(other.name)) << other.name;
            }
    }
}

// The search, the year group and the criteria decide who is in the pack, and the cover says
// which were set.
TEST_F(FollowUpPackTest, FiltersAndSearchChooseTheStudents) {
    KORVELA_SKIP_WITHOUT_PDF_READER();
    testsupport::Installed<testsupport::RecordingSaver> saver;
    addClass();
    auto* page = pushLoaded(new WellbeingChangesPage);
    const struct {
        const char* what;
        const char* search;
        const char* year;  // "" for all
        int fall;
        QStringList students;
        QStringList coverSays;
    } cases[] = {
        {"search",
         "EK",
         "",
         3,
         {"Bo Ek"},
         {"Search: \u201CEK\u201D", "Year group: All year groups"}},
        {"year group", "", "Year 7", 3, {"Ann Lee"}, {"Search: none", "Year group: Year 7"}},
        {"both", "a", "Year 9", 3, {"Dee Ray"}, {"Search: \u201Ca\u201D", "Year group: Year 9"}},
        {"criteria",
         "",
         "",
         8,
         {"Dee Ray", "Bo Ek"},
         {"fell by at least 8 points", "2 students, each with a report"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        page->searchField()->setText(QString::fromUtf8(c.search));
        page->yearFilter()->setCurrentIndex(
            *c.year ? page->yearFilter()->findText(QString::fromUtf8(c.year)) : 0);
        page->fallSpin()->setValue(c.fall);
        ASSERT_EQ(page->list()->count(), c.students.size());
        const QStringList pages = savePack(page, saver);
        ASSERT_EQ(pages.size(), c.students.size() + 1);
        for (const QString& said : c.coverSays)
            EXPECT_TRUE(pages[0].simplified().contains(said)) << said.toStdString();
        for (const char* name : {"Ann Lee", "Bo Ek", "Cy Fox", "Dee Ray"})
            EXPECT_EQ(pages[0].contains(name), c.students.contains(name)) << name;
        for (int i = 0; i < c.students.size(); ++i)
            EXPECT_TRUE(firstLine(pages[i + 1]).startsWith(c.students[i])) << i;
    }
}

// Cancelled, or the screen left, before the pack is done: nothing is saved, and the screen
// (when still there) is ready for another try.
TEST_F(FollowUpPackTest, CancelOrLeavingSavesNothing) {
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left the screen" : "Cancel");
        testsupport::Installed<testsupport::RecordingSaver> saver;
        if (!leave) addClass();
        auto* page = pushLoaded(new WellbeingChangesPage);
        ASSERT_EQ(page->list()->count(), 3);
        page->saveReportsButton()->click();
        ASSERT_TRUE(page->makingReports());
        EXPECT_TRUE(page->reportsProgress()->isVisibleTo(page));
        EXPECT_GT(page->reportsProgress()->maximum(), 0);  // determinate, not "busy"
        EXPECT_FALSE(page->saveReportsButton()->isEnabled());
        const QPointer<WellbeingChangesPage> watched(page);
        if (leave)
            m_stack->pop();
        else
            page->cancelReportsButton()->click();
        // The work may have run to its end: its result is what must be dropped.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(saver.saves, 0);
        EXPECT_TRUE(saver.written.empty());
        EXPECT_FALSE(messages().contains("Saved the reports of 3 students as PDF.\n/downloads/" +
                                         kPackName));
        if (!leave) {
            ASSERT_TRUE(watched);
            EXPECT_FALSE(page->makingReports());
            EXPECT_FALSE(page->reportsProgress()->isVisibleTo(page));
            EXPECT_TRUE(page->saveReportsButton()->isEnabled());
            EXPECT_EQ(messages().last(), "Stopped making the reports; nothing was saved.");
            m_stack->pop();
        }
    }
}

// Nothing listed, or nothing left by the search: the button is off and says why.
TEST_F(FollowUpPackTest, ButtonIsOffWhileNoStudentIsShown) {
    testsupport::Installed<testsupport::RecordingSaver> saver;
    auto* empty = pushLoaded(new WellbeingChangesPage);
    EXPECT_FALSE(empty->saveReportsButton()->isEnabled());
    m_stack->pop();

    addClass();
    auto* page = pushLoaded(new WellbeingChangesPage);
    EXPECT_TRUE(page->saveReportsButton()->isEnabled());
    page->searchField()->setText("nobody");
    ASSERT_EQ(page->list()->count(), 0);
    EXPECT_FALSE(page->saveReportsButton()->isEnabled());
    EXPECT_EQ(page->saveReportsButton()->toolTip(),
              "No student is listed: there are no reports to save.");
    page->saveReportsForList();  // called directly: still nothing
    EXPECT_FALSE(page->makingReports());
    page->searchField()->clear();
    EXPECT_TRUE(page->saveReportsButton()->isEnabled());
    EXPECT_EQ(saver.saves, 0);
}

}  // namespace
