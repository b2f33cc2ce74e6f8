// Changes since the last survey: who fell, who is low, and why; the screen over it and
// its CSV export.
#include "datasets/wellbeing_changes.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <ctime>

#include "charts/emo_wellbeing_stats.h"
#include "charts/wellbeing_changes_page.h"
#include "dataset_test_support.h"
#include "screens/my_data_page.h"
#include "student_test_support.h"
#include "support/zone_scope.h"
#include "ui/card_list.h"

namespace {

namespace wc = wellbeing_changes;

// One answer row of a student; Z marks a UTC time.
struct Answer {
    // Both names are borrowed pointers to UTF-8 text, which must live until valueOf has copied it.
    const char* first;
    const char* last;
    const char* time;
    // Without a value the row carries no score, as when a question was left unscored.
    std::optional<std::int64_t> bees;
    const char* year = "7";
    const char* sex = "Female";
};

// Question, answer and type are the same in all rows; name, time, score, year and sex are what the
// tests vary.
store::Value valueOf(const Answer& a) {
    SurveyResponseFields r;
    r.questionId = QStringLiteral("1");
    r.answer = QStringLiteral("A lot");
    r.firstName = QString::fromUtf8(a.first);
    r.lastName = QString::fromUtf8(a.last);
    r.yearGroup = QString::fromUtf8(a.year);
    r.sex = QString::fromUtf8(a.sex);
    r.beesScore = a.bees;
    r.responseTime = student_test::timeOf(QString::fromLatin1(a.time));
    r.responseTimeType = QStringLiteral("Submitted");
    return store::Value(store::RecordPtr(std::make_shared<SurveyResponse>(r)));
}

// Keeps the order given, so a test can hand over rows out of time order and see them sorted by the
// code under test.
std::vector<store::Value> valuesOf(const std::vector<Answer>& answers) {
    std::vector<store::Value> values;
    for (const Answer& a : answers) values.push_back(valueOf(a));
    return values;
}

// What the list says of one student.
struct Listed {
    QString name;
    QString scores;  // wc::scoresText
    QString change;  // wc::changeText
    // Low sittings in a row, counted back from the latest; 0 if that one is not low. A score of -2
    // counts as low and -1 does not: Di Low's -3, -2 gives 2, while Ann's -1 in the page test is
    // listed for her fall alone.
    int lowRun;
    QString reason;
};

// Turns the chosen students into plain texts, in list order. The criteria are used twice, to
// choose and to word the reason: the same student can read "low 3 times in a row" under one pair
// and "fell 1" under another.
std::vector<Listed> listedUnder(const std::vector<wc::StudentChange>& all, wc::Criteria c = {}) {
    std::vector<Listed> out;
    for (const wc::StudentChange* s : wc::listed(all, c))
        out.push_back(
            {s->name, wc::scoresText(*s), wc::changeText(*s), s->lowRun, wc::reasonText(*s, c)});
    return out;
}

void expectListed(const std::vector<Listed>& got, const std::vector<Listed>& want) {
    // Stops here on a different length, as the loop below indexes both lists by the same i. Order
    // counts too: entries are compared place by place.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_EQ(got[i].scores, want[i].scores);
        EXPECT_EQ(got[i].change, want[i].change);
        EXPECT_EQ(got[i].lowRun, want[i].lowRun);
        EXPECT_EQ(got[i].reason, want[i].reason);
    }
}

// The sittings are those of the wellbeing chart: one per session (rows each within two
// hours of the one before), dated as its first row reads (UTC rows in UTC, the others in
// the machine's zone), the earliest scored row of the sitting gives the score, names
// compared in normalised form. Default criteria: a fall of 3, or
// low at the latest sitting.
TEST(WellbeingChanges, ListsWhoFellOrIsLowAsTheChartSeesThem) {
    KORVELA_SKIP_WITHOUT_NAMED_ZONES();
    // Rows without Z are read in this zone. 19:00 on the 10th is thus 00:00 UTC on the 11th, half
    // an hour after the 23:30Z row, and joins its sitting. That sitting scores 4 from its first
    // row, so the change from 5 is -1, the -7 plays no part and nobody is listed.
    const testsupport::ZoneScope zone("America/New_York");  // UTC-5 in January
    const struct {
        const char* what;
        // Need not be in time order. In the case of two sittings on one day the 14:20 row comes
        // first; sorted, 09:20 and 09:40 form one sitting with the score 2 of its first row, and
        // 14:20, over two hours later, forms the next with -5: a change of -7.
        std::vector<Answer> rows;
        // In the order expected, under the default criteria; empty where nobody should be listed.
        std::vector<Listed> listed;
    } cases[] = {
        {"a fall of exactly 3 is listed, of 2 is not; not low is not listed",
         {{"Ann", "Lee", "2024-01-03T09:00:00Z", 6},
          {"Ann", "Lee", "2024-01-10T09:00:00Z", 3},
          {"Bo", "Ek", "2024-01-03T09:00:00Z", 6},
          {"Bo", "Ek", "2024-01-10T09:00:00Z", 4}},
         {{"Ann Lee", "6 on 3/1/2024 \u2192 3 on 10/1/2024", "-3", 0, "fell 3"}}},
        {"ties in the fall go by name; low only after every fall, longest run first",
         {{"Zoe", "Ash", "2024-01-03T09:00:00Z", 6},
          {"Zoe", "Ash", "2024-01-10T09:00:00Z", -8},
          {"Cy", "Bell", "2024-01-03T09:00:00Z", 2},
          {"Cy", "Bell", "2024-01-10T09:00:00Z", -2},
          {"Al", "Bell", "2024-01-03T09:00:00Z", 2},
          {"Al", "Bell", "2024-01-10T09:00:00Z", -2},
          {"Di", "Low", "2024-01-03T09:00:00Z", -3},
          {"Di", "Low", "2024-01-10T09:00:00Z", -2},
          {"Ed", "Low", "2024-01-03T09:00:00Z", 0},
          {"Ed", "Low", "2024-01-10T09:00:00Z", -4}},
         {{"Zoe Ash", "6 on 3/1/2024 \u2192 -8 on 10/1/2024", "-14", 1,
           "fell 14, low at the latest sitting"},
          {"Al Bell", "2 on 3/1/2024 \u2192 -2 on 10/1/2024", "-4", 1,
           "fell 4, low at the latest sitting"},
          {"Cy Bell", "2 on 3/1/2024 \u2192 -2 on 10/1/2024", "-4", 1,
           "fell 4, low at the latest sitting"},
          {"Ed Low", "0 on 3/1/2024 \u2192 -4 on 10/1/2024", "-4", 1,
           "fell 4, low at the latest sitting"},
          {"Di Low", "-3 on 3/1/2024 \u2192 -2 on 10/1/2024", "+1", 2, "low 2 times in a row"}}},
        {"one sitting: listed only when low, without a previous score or change",
         {{"Ann", "Lee", "2024-01-10T09:00:00Z", -5}, {"Bo", "Ek", "2024-01-10T09:00:00Z", 1}},
         {{"Ann Lee", "First sitting: -5 on 10/1/2024", "", 1, "low at the latest sitting"}}},
        {"two sittings on one day are two; the later is the latest",
         {{"Ann", "Lee", "2024-01-03T09:00:00Z", 5},
          {"Ann", "Lee", "2024-01-10T14:20:00Z", -5},
          {"Ann", "Lee", "2024-01-10T09:20:00Z", 2},
          {"Ann", "Lee", "2024-01-10T09:40:00Z", 6}},
         {{"Ann Lee", "2 on 10/1/2024 \u2192 -5 on 10/1/2024", "-7", 1,
           "fell 7, low at the latest sitting"}}},
        {"a latest sitting whose first row has no score takes its first scored row",
         {{"Ann", "Lee", "2024-01-03T09:00:00Z", 5},
          {"Ann", "Lee", "2024-01-10T09:00:00Z", std::nullopt},
          {"Ann", "Lee", "2024-01-10T09:00:05Z", -4},
          // A later day without any score is no sitting.
          {"Ann", "Lee", "2024-01-17T09:00:00Z", std::nullopt}},
         {{"Ann Lee", "5 on 3/1/2024 \u2192 -4 on 10/1/2024", "-9", 1,
           "fell 9, low at the latest sitting"}}},
        {"a UTC and a local row half an hour apart on two days as each reads: one sitting",
         {{"Ann", "Lee", "2024-01-03T09:00:00Z", 5},
          {"Ann", "Lee", "2024-01-10T23:30:00Z", 4},
          {"Ann", "Lee", "2024-01-10T19:00:00", -7}},  // local: 00:00 UTC on the 11th
         {}},
        {"a local row that reads the day before a UTC row: two sittings, dated as they read",
         {{"Ann", "Lee", "2024-01-10T02:00:00Z", 4},
          {"Ann", "Lee", "2024-01-09T23:30:00", -5}},  // local: 04:30 UTC on the 10th
         {{"Ann Lee", "4 on 10/1/2024 \u2192 -5 on 9/1/2024", "-9", 1,
           "fell 9, low at the latest sitting"}}},
        {"names that differ in case or spacing are one student, named by the latest row",
         {{"ann", "LEE", "2024-01-03T09:00:00Z", 2},
          {" Ann ", "Lee", "2024-01-10T09:00:00Z", -3},
          {"Ann  Lee", "", "2024-01-17T09:00:00Z", -2}},
         {{"Ann  Lee", "-3 on 10/1/2024 \u2192 -2 on 17/1/2024", "+1", 2, "low 2 times in a row"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectListed(listedUnder(wc::computeChanges(valuesOf(c.rows))), c.listed);
    }
}

TEST(WellbeingChanges, CriteriaChooseTheList) {
    // Sittings: Ann 4, -2, -3, -4 (low 3 in a row, last change -1); Bo 5, 0 (fell 5).
    const auto all = wc::computeChanges(valuesOf({
        {"Ann", "Lee", "2024-01-03T09:00:00Z", 4},
        {"Ann", "Lee", "2024-01-10T09:00:00Z", -2},
        {"Ann", "Lee", "2024-01-17T09:00:00Z", -3},
        {"Ann", "Lee", "2024-01-24T09:00:00Z", -4},
        {"Bo", "Ek", "2024-01-03T09:00:00Z", 5, "8", "Male"},
        {"Bo", "Ek", "2024-01-10T09:00:00Z", 0, "8", "Male"},
    }));
    // Joins name and reason, so each check below covers who is listed, in what order and why.
    const auto names = [&](wc::Criteria c) {
        QStringList out;
        for (const Listed& l : listedUnder(all, c)) out << l.name + ": " + l.reason;
        return out;
    };
    // The first number is the smallest fall, the second the shortest low run, and meeting either
    // is enough. Bo fell 5; Ann's last step is just 1, so her run of three lists her.
    EXPECT_EQ(names({3, 1}), QStringList({"Bo Ek: fell 5", "Ann Lee: low 3 times in a row"}));
    // Both limits are met exactly, 5 and 3, and still count.
    EXPECT_EQ(names({5, 3}), QStringList({"Bo Ek: fell 5", "Ann Lee: low 3 times in a row"}));
    EXPECT_EQ(names({6, 3}), QStringList({"Ann Lee: low 3 times in a row"}));
    // Ann's whole drop from 4 to -4 is 8, more than 6, yet does not list her: the fall is measured
    // from the sitting before the latest, here -3 to -4.
    EXPECT_EQ(names({6, 4}), QStringList());
    // A fall limit of 1 now takes in Ann's last step, and as her run of 3 is short of 4 the reason
    // names the fall alone. The larger fall goes first.
    EXPECT_EQ(names({1, 4}), QStringList({"Bo Ek: fell 5", "Ann Lee: fell 1"}));

    EXPECT_EQ(wc::summaryText(wc::listed(all, {3, 1})),
              "2 students need a follow-up: Year 7: 1, Year 8: 1");
    // One student takes the singular, "student needs", where two above took "students need".
    EXPECT_EQ(wc::summaryText(wc::listed(all, {6, 3})), "1 student needs a follow-up: Year 7: 1");
    EXPECT_EQ(wc::summaryText({}), "No student needs a follow-up.");
}

TEST(WellbeingChanges, SummaryOrdersYearGroupsByYear) {
    // The years are written in mixed ways on purpose. "9" and "Year 9" are counted together, ""
    // and "Unknown" both go under no year group, which comes last, and 8 and 9 come before 10, as
    // they would not if sorted as text.
    const struct {
        const char* last;
        const char* year;
    } students[] = {{"A", "10"},      {"B", ""},  {"C", "8"},       {"D", "10"},
                    {"E", "Unknown"}, {"F", "9"}, {"G", "Year 12"}, {"H", "Year 9"}};
    // Each student has one sitting at -5, which is low, so all eight are listed and the counts add
    // up to 8.
    std::vector<Answer> rows;
    for (const auto& s : students)
        rows.push_back({"Kid", s.last, "2024-01-10T09:00:00Z", -5, s.year});
    // The list holds pointers to the computed students, so it is used within the one expression
    // that keeps that temporary vector alive.
    EXPECT_EQ(wc::summaryText(wc::listed(wc::computeChanges(valuesOf(rows)), {})),
              "8 students need a follow-up: Year 8: 1, Year 9: 2, Year 10: 2, Year 12: 1, No year "
              "group: 2");
}

// Dates in ISO 8601, so that every spreadsheet reads them as dates; year groups as shown.
TEST(WellbeingChanges, CsvHasOneRowPerStudentWithEmptyCellsForNoPreviousSitting) {
    const auto all = wc::computeChanges(valuesOf({
        {"Ann", "Lee", "2024-03-05T09:00:00Z", 2, "7", "Female"},
        {"Ann", "Lee", "2024-03-19T09:00:00Z", -6, "7", "Female"},
        {"Bo", "Ek, Jr", "2024-03-19T09:00:00Z", -2, "8", "Male"},
    }));
    // The same criteria go to listed and to csvText, since the Reason column is worded from them.
    const wc::Criteria c;
    // Ann goes from 2 to -6, a change of -8. Bo has one sitting, so previous score, previous date
    // and change are empty cells. A name or reason with a comma in it is quoted, and no line break
    // follows the last row.
    EXPECT_EQ(wc::csvText(wc::listed(all, c), c),
              "Student Name,Year Group,Sex,Previous Score,Previous Date,Latest Score,Latest Date,"
              "Change,Low Sittings In A Row,Reason\r\n"
              "Ann Lee,Year 7,Female,2,2024-03-05,-6,2024-03-19,-8,1,\"fell 8, low at the latest "
              "sitting\"\r\n"
              "\"Bo Ek, Jr\",Year 8,Male,,,-2,2024-03-19,,1,low at the latest sitting");
}

// ---- the screen ----

class WellbeingChangesPageTest : public dataset_test::StoreTest {
protected:
    // Puts the rows straight into the store, without an import.
    static void add(const std::vector<Answer>& answers) {
        for (const store::Value& v : valuesOf(answers)) surveyBox().add(v);
    }
    // 30 students in years 7 and 8 who fell from 6 to -4, and one who is fine.
    static void addSchool() {
        std::vector<Answer> rows;
        std::vector<std::string> names;
        // Growing the vector would move the strings, and short ones keep their characters inside
        // the object, so the pointers already taken by c_str() would dangle. Reserving all 31
        // places rules that out.
        names.reserve(31);  // the rows point into it
        for (int i = 0; i < 31; ++i) {
            // Padded to two digits, so that order by name is order by number: Pupil02 comes before
            // Pupil10.
            names.push_back(
                QStringLiteral("Pupil%1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
            // Even numbers are in year 7, odd ones in year 8. Number 30, who stays at 6, is even,
            // which leaves 15 fallen students in each year.
            const char* year = i % 2 ? "8" : "7";
            rows.push_back({"Kim", names.back().c_str(), "2024-03-05T09:00:00Z", 6, year});
            rows.push_back(
                {"Kim", names.back().c_str(), "2024-03-19T09:00:00Z", i == 30 ? 6 : -4, year});
        }
        // Called while names is still alive; the stored records have their own copies of the
        // texts.
        add(rows);
    }
    // Card titles from top to bottom, so a comparison checks the order as well as the choice left
    // by search and filter.
    QStringList titles(const WellbeingChangesPage* page) {
        QStringList out;
        for (int i = 0; i < page->list()->count(); ++i) out << page->list()->card(i).title;
        return out;
    }
};

TEST_F(WellbeingChangesPageTest, SpinBoxesSearchAndYearFilterChooseTheRows) {
    add({{"Ann", "Lee", "2024-03-05T09:00:00Z", 6},
         {"Ann", "Lee", "2024-03-19T09:00:00Z", -1},
         {"Bo", "Ek", "2024-03-19T09:00:00Z", -3, "8", "Male"},
         {"Cy", "Fox", "2024-03-19T09:00:00Z", 2, "8", "Male"}});
    auto* page = pushLoaded(new WellbeingChangesPage);
    // The boxes start at the default criteria, a fall of 3 and one low sitting.
    EXPECT_EQ(page->fallSpin()->value(), 3);
    EXPECT_EQ(page->lowRunSpin()->value(), 1);
    EXPECT_EQ(page->summaryLabel()->text(), "2 students need a follow-up: Year 7: 1, Year 8: 1");
    // Ann is here for her fall of 7 and Bo for a low first sitting; Cy's single score of 2 meets
    // neither.
    EXPECT_EQ(titles(page), QStringList({"Ann Lee", "Bo Ek"}));
    const ui::Card ann = page->list()->card(0);
    EXPECT_EQ(ann.lines.value(0), QString("Year 7 \u00B7 Female \u00B7 fell 7"));
    EXPECT_EQ(ann.lines.value(1), QString("6 on 5/3/2024 \u2192 -1 on 19/3/2024 \u00B7 change -7"));

    page->fallSpin()->setValue(8);  // Ann's fall of 7 is no longer enough
    EXPECT_EQ(titles(page), QStringList({"Bo Ek"}));
    // Put back first, so that the low run is the one criterion changed next. Ann then stays for
    // her fall, and Bo, with one low sitting, goes.
    page->fallSpin()->setValue(3);
    page->lowRunSpin()->setValue(2);  // nobody low twice
    EXPECT_EQ(titles(page), QStringList({"Ann Lee"}));
    page->lowRunSpin()->setValue(1);

    // Typed in lower case and still finds "Ek": the search ignores case.
    QTest::keyClicks(page->searchField(), "ek");
    EXPECT_EQ(titles(page), QStringList({"Bo Ek"}));
    page->searchField()->clear();
    ASSERT_EQ(page->yearFilter()->findText("Year 8"), 2);
    page->yearFilter()->setCurrentIndex(page->yearFilter()->findText("Year 7"));
    EXPECT_EQ(titles(page), QStringList({"Ann Lee"}));
    // The summary counts the whole list, whatever the search and filter show.
    EXPECT_EQ(page->summaryLabel()->text(), "2 students need a follow-up: Year 7: 1, Year 8: 1");
}

TEST_F(WellbeingChangesPageTest, EnterOpensTheChartsAndBackFindsTheListAsItWas) {
    addSchool();
    // Low enough that 15 cards do not fit, so there is something to scroll.
    m_stack->resize(800, 400);
    m_stack->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_stack.get()));
    auto* page = pushLoaded(new WellbeingChangesPage);
    ASSERT_EQ(page->list()->count(), 30);
    // Filter and search are both set before leaving, so both can be looked for afterwards. All
    // pupils are called Kim, so the search keeps the 15 of year 8.
    page->yearFilter()->setCurrentIndex(page->yearFilter()->findText("Year 8"));
    QTest::keyClicks(page->searchField(), "kim");
    ASSERT_EQ(page->list()->count(), 15);
    // The scroll range is known once the list has been laid out, which may take a few turns of the
    // event loop.
    ASSERT_TRUE(waitFor([page] { return page->list()->verticalScrollBar()->maximum() > 0; }));
    page->list()->verticalScrollBar()->setValue(page->list()->verticalScrollBar()->maximum());
    const int scrolled = page->list()->verticalScrollBar()->value();
    // At 0 the check at the end would prove nothing, since a list rebuilt from scratch also starts
    // at the top.
    ASSERT_GT(scrolled, 0);

    // The last of the 15 rows. It is in view when the list is scrolled to its end, so making it
    // current does not move the list away from the noted position.
    const QModelIndex last = page->list()->model()->index(14, 0);
    page->list()->setCurrentIndex(last);
    page->list()->setFocus();
    QTest::keyClick(page->list(), Qt::Key_Return);
    auto* charts = qobject_cast<MyDataPage*>(m_stack->top());
    ASSERT_NE(charts, nullptr);
    // The list page still lies under the charts, so its card can be asked for the name that was
    // opened.
    EXPECT_EQ(charts->name(), page->list()->card(14).title);

    m_stack->pop();
    // The very same page object comes back, with its search text, filter and scroll position.
    ASSERT_EQ(m_stack->top(), page);
    EXPECT_EQ(page->searchField()->text(), "kim");
    EXPECT_EQ(page->yearFilter()->currentText(), "Year 8");
    EXPECT_EQ(page->list()->count(), 15);
    EXPECT_EQ(page->list()->verticalScrollBar()->value(), scrolled);
}

TEST_F(WellbeingChangesPageTest, ExportWritesTheRowsShownToDownloads) {
    // In place before the export runs; keeps what is saved by file name, so the test can read the
    // bytes.
    testsupport::Installed<testsupport::RecordingSaver> saver;
    add({{"Ann", "Lee", "2024-03-05T09:00:00Z", 6},
         {"Ann", "Lee", "2024-03-19T09:00:00Z", -1},
         {"Bo", "Ek", "2024-03-19T09:00:00Z", -3, "8", "Male"}});
    auto* page = pushLoaded(new WellbeingChangesPage);
    // Hides Ann, whose fall of 7 puts her on the list; the export must follow the rows shown and
    // leave her out.
    page->yearFilter()->setCurrentIndex(page->yearFilter()->findText("Year 8"));
    const QString message = runUntilMessage([page] { page->exportToCsv(); });
    EXPECT_TRUE(
        message.startsWith("Exported the follow-up list.\n/downloads/wellbeing_changes.csv"))
        << message.toStdString();
    // Had nothing been saved under this name, the lookup would give an empty array and the
    // comparison would fail.
    const QByteArray file = saver.files["wellbeing_changes.csv"];
    EXPECT_EQ(file,
              "Student Name,Year Group,Sex,Previous Score,Previous Date,Latest Score,Latest Date,"
              "Change,Low Sittings In A Row,Reason\r\n"
              "Bo Ek,Year 8,Male,,,-3,2024-03-19,,1,low at the latest sitting");
}

// The two follow-up lists say what each looks at, and each leads to the other.
TEST_F(WellbeingChangesPageTest, EachFollowUpListSaysWhatItLooksAtAndLeadsToTheOther) {
    // Nothing has been added to the store: the explanation and the links have to work without data
    // too.
    auto* page = pushLoaded(new WellbeingChangesPage);
    auto* about = page->findChild<QLabel*>("ChangesAbout");
    ASSERT_NE(about, nullptr);
    // Asks whether the label would show if the page did; plain isVisible() is false while a parent
    // is hidden.
    EXPECT_TRUE(about->isVisibleTo(page));
    EXPECT_TRUE(about->text().contains("latest sittings")) << about->text().toStdString();
    EXPECT_TRUE(about->text().contains("Students with Low BEES Scores"));
    auto* toLow = page->findChild<QPushButton*>("OpenLowBeesList");
    ASSERT_NE(toLow, nullptr);
    EXPECT_EQ(toLow->text(), "Students with Low BEES Scores");
    toLow->click();
    auto* stats = qobject_cast<EmoWellbeingStats*>(m_stack->top());
    ASSERT_NE(stats, nullptr);
    // The dialog does not have to be there as soon as the statistics page is, so it is waited for
    // before use.
    ASSERT_TRUE(waitFor([stats] { return stats->lowBeesDialog() != nullptr; }));
    QDialog* dialog = stats->lowBeesDialog();
    auto* lowAbout = dialog->findChild<QLabel*>("lowBeesAbout");
    ASSERT_NE(lowAbout, nullptr);
    EXPECT_TRUE(lowAbout->text().contains("average BEES score over all their sittings"))
        << lowAbout->text().toStdString();
    EXPECT_TRUE(lowAbout->text().contains("Changes Since Last Survey"));
    auto* toChanges = dialog->findChild<QPushButton*>("openChangesList");
    ASSERT_NE(toChanges, nullptr);
    toChanges->click();
    // The link opens a further list page on top rather than going back to the first, hence the
    // depth of 4 below.
    EXPECT_NE(qobject_cast<WellbeingChangesPage*>(m_stack->top()), nullptr);
    EXPECT_EQ(m_stack->depth(), 4);  // the first screen, this list, the statistics, the list
}

TEST_F(WellbeingChangesPageTest, NoDataSaysWhereToGetIt) {
    auto* page = pushLoaded(new WellbeingChangesPage);
    EXPECT_EQ(page->list()->count(), 0);
    // With no data, the text for "nobody needs help" would mislead, so the summary has to say
    // something, and something else.
    EXPECT_FALSE(page->summaryLabel()->text().isEmpty());
    EXPECT_NE(page->summaryLabel()->text(), "No student needs a follow-up.");
}

}  // namespace
