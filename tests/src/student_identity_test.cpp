// Which rows are one student, and which rows are one sitting, as every screen of a single
// student sees them: the picker, the chart menu, the wellbeing chart, the follow-up list,
// the deletion, the Family chart.
#include "record/student_identity.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "charts/chart_emo.h"
#include "charts/chart_family.h"
#include "charts/wellbeing_changes_page.h"
#include "dataset_test_support.h"
#include "datasets/student_rows.h"
#include "screens/my_data_page.h"
#include "screens/select_name_page.h"
#include "screens/student_deletion.h"
#include "student_test_support.h"
#include "support/dialog_doubles.h"
#include "support/zone_scope.h"
#include "ui/card_list.h"
#include "ui/chart_view.h"
#include "ui/page_stack.h"

namespace {

using student_test::Row;

// One scored answer row of Jack King at Hill School.
Row jack(const char* time, std::int64_t bees, const char* year = "7",
         const char* school = "Hill School") {
    // What is not set here keeps Row's defaults: question 10, the answer "A lot" and no middle
    // name. The time is ISO text; with a final Z it is UTC, without one it is local time.
    Row r;
    r.first = QStringLiteral("Jack");
    r.last = QStringLiteral("King");
    r.bees = bees;
    r.yearGroup = QString::fromUtf8(year);
    r.school = QString::fromUtf8(school);
    r.time = QString::fromUtf8(time);
    return r;
}

// Takes the row by value, so the caller's row is untouched and only the names differ. A middle
// name of std::nullopt is stored as absent, which is not the same as an empty one.
Row renamed(Row r, const char* first, std::optional<QString> middle, const char* last) {
    r.first = QString::fromUtf8(first);
    r.middle = std::move(middle);
    r.last = QString::fromUtf8(last);
    return r;
}

// The helpers work on what the screens show, card titles and chart points, rather than on the
// store, so a test compares what a user would see.
class StudentIdentityTest : public dataset_test::StoreTest {
protected:
    // Sorted, so expected titles must be written in sorted order too. Duplicates are kept: a
    // student listed twice makes the comparison fail.
    QStringList tileTitles(SelectNamePage* picker) const {
        QStringList out;
        for (int i = 0; i < picker->list()->count(); ++i) out << picker->list()->card(i).title;
        out.sort();
        return out;
    }
    // Opens the picker's entry titled `title`; the chart menu it opens.
    MyDataPage* openEntry(SelectNamePage* picker, const QString& title) const {
        // Opens the entry by keyboard, as a user could: the entry is made current, the list gets
        // the focus, then Return is sent. The result is null when the page now on top is not a
        // chart menu.
        for (int i = 0; i < picker->list()->count(); ++i) {
            if (picker->list()->card(i).title != title) continue;
            picker->list()->setCurrentIndex(picker->list()->model()->index(i, 0));
            picker->list()->setFocus();
            QTest::keyClick(picker->list(), Qt::Key_Return);
            return qobject_cast<MyDataPage*>(m_stack->top());
        }
        // No entry has this title; callers must check for null before using the menu.
        return nullptr;
    }
    // Joins the y values of all lines in drawing order, so the expected scores must stand in that
    // order as well.
    static std::vector<double> wellbeingValues(const MyEmoPage* chart) {
        std::vector<double> out;
        for (const auto& l : chart->chartView()->description().lines)
            for (const QPointF& p : l.points) out.push_back(p.y());
        return out;
    }
};

// Takes one student through picker, chart menu, wellbeing chart, follow-up list and deletion, and
// expects the same label and the same rows at each stop. A lone student is labelled by name;
// namesakes get the year group added, and the school where schools differ.
TEST_F(StudentIdentityTest, EachStudentIsListedOnceAndOpenedAloneEverywhere) {
    // Both Jack Kings of the two-school case are in Year 9, so the year group alone would not tell
    // them apart and the label needs the school.
    const QString hill = QStringLiteral("Jack King \u00B7 Year 9 \u00B7 Hill School");
    const struct Case {
        const char* what;
        std::vector<Row> rows;
        QStringList titles;  // the picker's tiles, sorted
        QString open;        // the tile opened
        // Scores in time order, one for each sitting.
        std::vector<double> wellbeing;
        // Compares the last two sittings: for the scores 3, 1 and -4 it runs from 1 to -4, a
        // change of -5, and the 3 plays no part.
        QString changes;   // the follow-up list's facts line of the student
        QString question;  // the deletion's confirmation
        // Counts stored answers, not students. In the first case four rows go in, two belong to
        // the Year 7 student, and two remain.
        std::size_t leftAfterDeletion;
    } cases[] = {
        {"two Jack Kings at one school, Year 9 and Year 7, in the same weeks",
         {jack("2024-02-06T09:00:00Z", 0, "9"), jack("2024-02-06T09:05:00Z", 2),
          jack("2024-02-13T09:00:00Z", 0, "9"), jack("2024-02-13T09:05:00Z", -8)},
         {"Jack King \u00B7 Year 7", "Jack King \u00B7 Year 9"},
         "Jack King \u00B7 Year 7",
         {2, -8},
         "2 on 6/2/2024 \u2192 -8 on 13/2/2024 \u00B7 change -10",
         "Delete all 2 stored answers of Jack King \u00B7 Year 7 (2 sittings, Year 7)? This "
         "cannot be undone.",
         2},
        {"the same name at two schools",
         {jack("2024-02-06T09:00:00Z", 1, "9"),
          jack("2024-02-06T09:00:00Z", 4, "9", " vale school "),
          jack("2024-02-13T09:00:00Z", -5, "9"),
          jack("2024-02-13T09:00:00Z", 4, "9", "Vale School")},
         {hill, "Jack King \u00B7 Year 9 \u00B7 Vale School"},
         hill,
         {1, -5},
         "1 on 6/2/2024 \u2192 -5 on 13/2/2024 \u00B7 change -6",
         "Delete all 2 stored answers of " + hill + " (2 sittings, Year 9)? This cannot be undone.",
         2},
        {"a student moving up a year",
         {jack("2023-11-06T09:00:00Z", 3, "8"), jack("2023-12-04T09:00:00Z", 1, "8"),
          jack("2024-02-05T09:00:00Z", -4, "9")},
         {"Jack King"},
         "Jack King",
         {3, 1, -4},
         "1 on 4/12/2023 \u2192 -4 on 5/2/2024 \u00B7 change -5",
         "Delete all 3 stored answers of Jack King (3 sittings, Year 8, Year 9)? This cannot be "
         "undone.",
         0},
        {"one name in other case, spacing and a decomposed accent",
         {renamed(jack("2024-02-06T09:00:00Z", 5), " zoe\u0308 ", std::nullopt, "BROWN  "),
          renamed(jack("2024-02-13T09:00:00Z", -3), "Zo\u00EB", std::nullopt, "Brown")},
         {"Zo\u00EB Brown"},
         "Zo\u00EB Brown",
         {5, -3},
         "5 on 6/2/2024 \u2192 -3 on 13/2/2024 \u00B7 change -8",
         "Delete all 2 stored answers of Zo\u00EB Brown (2 sittings, Year 7)? This cannot be "
         "undone.",
         0},
        {"a middle name missing on some rows",
         {renamed(jack("2024-02-06T09:00:00Z", 6), "Jack", QStringLiteral("Peter"), "King"),
          jack("2024-02-13T09:00:00Z", -2)},
         {"Jack Peter King"},
         "Jack Peter King",
         {6, -2},
         "6 on 6/2/2024 \u2192 -2 on 13/2/2024 \u00B7 change -8",
         "Delete all 2 stored answers of Jack Peter King (2 sittings, Year 7)? This cannot be "
         "undone.",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one box; rows left by an earlier case would join this student or appear
        // as a namesake.
        surveyBox().clear();
        // Built anew for each case, so the list of asked questions starts empty. It answers no
        // until the test changes that.
        testsupport::Installed<testsupport::PresetDialogs> answer(false);
        student_test::addRows(c.rows);

        auto* picker = pushLoaded(new SelectNamePage);
        EXPECT_EQ(tileTitles(picker), c.titles);
        MyDataPage* menu = openEntry(picker, c.open);
        ASSERT_NE(menu, nullptr);
        auto* heading = menu->findChild<QLabel*>(QStringLiteral("StudentName"));
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->text(), "Data for " + c.open);

        // Gets the identity the picker handed to the menu. The bare name would not do: it fits
        // both Jack Kings.
        auto* chart = new MyEmoPage(menu->student());
        // The expected scores cover the student's whole history, which in the moving-up case runs
        // from November to February.
        chart->setSelectedRange(QStringLiteral("All Responses"));
        m_stack->push(chart);
        ASSERT_TRUE(waitFor([&] { return chart->hasLoaded(); }));
        EXPECT_EQ(chart->title(), "Emotional Wellbeing \u2014 " + c.open);
        EXPECT_EQ(wellbeingValues(chart), c.wellbeing);
        m_stack->pop();

        auto* changes = pushLoaded(new WellbeingChangesPage);
        QStringList facts;
        for (int i = 0; i < changes->list()->count(); ++i)
            if (changes->list()->card(i).title == c.open)
                facts << changes->list()->card(i).lines.value(1);
        // Comparing with a one-element list also demands exactly one card with this title: a
        // missing or second card fails.
        EXPECT_EQ(facts, QStringList{c.changes});
        m_stack->pop();

        ASSERT_EQ(m_stack->top(), menu);
        auto* remove = menu->findChild<QPushButton*>(QStringLiteral("DeleteStudentData"));
        ASSERT_NE(remove, nullptr);
        // The first click is answered with no; it serves to read the question. The wait below also
        // guards back(), which must not be called on an empty list.
        remove->click();
        ASSERT_TRUE(waitFor([&] { return !answer.asked.empty(); }));
        EXPECT_EQ(answer.asked.back().text, c.question);
        answer.answer = true;
        // The second click is confirmed. The message must count all of the student's rows, 4 - 2 =
        // 2 in the first case, so it would also differ if the declined click had already deleted
        // some.
        EXPECT_EQ(runUntilMessage([&] { remove->click(); }),
                  QStringLiteral("Deleted %1 answers of %2.")
                      .arg(c.rows.size() - c.leftAfterDeletion)
                      .arg(c.open));
        EXPECT_EQ(surveyBox().length(), c.leftAfterDeletion);
        // What is left is the namesake's, whole.
        if (c.leftAfterDeletion > 0) {
            // Deleting leaves the menu and returns to the picker, whose list is waited for until
            // just the namesake is left.
            ASSERT_EQ(m_stack->top(), picker);
            ASSERT_TRUE(waitFor([&] { return picker->list()->count() == 1; }));
            EXPECT_NE(picker->list()->card(0).title, c.open);
        }
        while (m_stack->depth() > 1) m_stack->pop();
    }
}

// Calls the grouping directly on rows in memory, without store or screens. Year groups may rise
// over time within one student; 8 on 5 February and 9 on 9 February, four days apart, make two.
// "Year 9" counts as 9, and an empty year group splits nobody off.
TEST(StudentIdentityRule, YearGroupsThatGoBackOrShareAWeekAreNamesakes) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> yearAndTime;
        std::size_t students;
    } cases[] = {
        {"one year group", {{"7", "2024-02-06T09:00:00Z"}, {"7", "2024-03-06T09:00:00Z"}}, 1},
        {"moving up", {{"8", "2023-12-04T09:00:00Z"}, {"Year 9", "2024-02-05T09:00:00Z"}}, 1},
        {"stored as \" 7\" and \"7\"",
         {{" 7", "2024-02-06T09:00:00Z"}, {"7", "2024-02-07T09:00:00Z"}},
         1},
        {"two year groups in one week",
         {{"8", "2024-02-05T09:00:00Z"}, {"9", "2024-02-09T09:00:00Z"}},
         2},
        {"back and forth",
         {{"8", "2024-01-08T09:00:00Z"},
          {"9", "2024-02-05T09:00:00Z"},
          {"8", "2024-03-04T09:00:00Z"}},
         2},
        {"moving down", {{"9", "2024-01-08T09:00:00Z"}, {"8", "2024-02-05T09:00:00Z"}}, 2},
        {"a row without a year group among one child's",
         {{"8", "2024-01-08T09:00:00Z"}, {"", "2024-01-09T09:00:00Z"}},
         1},
    };
    for (const auto& c : cases) {
        // Keeps the rows alive, since groupStudents works on the plain pointers taken from them
        // below.
        std::vector<SurveyResponsePtr> owned;
        for (const auto& [year, time] : c.yearAndTime)
            owned.push_back(student_test::makeRow(jack(time, 0, year)));
        std::vector<const SurveyResponse*> rows;
        for (const auto& r : owned) rows.push_back(r.get());
        const auto groups = student_identity::groupStudents(rows);
        EXPECT_EQ(groups.students.size(), c.students) << c.what;
        // The owner list runs parallel to the rows and holds an index into the students. The right
        // number of students is not enough: every row must also match the one it was assigned to.
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_TRUE(groups.students.at(groups.owner[i]).matches(*rows[i])) << c.what;
    }
}

// A gap of up to two hours keeps rows in one sitting, and the earliest row gives its score and
// date. From 11:00:00 to 13:00:01 is one second too long, so the last row starts a new sitting.
TEST_F(StudentIdentityTest, ASittingIsOneSessionWhateverTheDay) {
    // Times without a Z are read in the local zone, so the zone must be fixed. At UTC-4, for
    // instance, 01:10 would be 05:10 UTC, over five hours after the 23:50 row, and would start its
    // own sitting.
    const testsupport::ZoneScope zone("Europe/London");  // UTC+1 in June
    const struct {
        const char* what;
        std::vector<std::pair<const char*, std::int64_t>> rows;  // time, BEES
        std::vector<double> points;
        // One axis label per point. Two sittings on one day repeat the date yet stay separate
        // points.
        QStringList dates;
    } cases[] = {
        {"two sittings on one day",
         {{"2024-06-10T09:20:00Z", 5}, {"2024-06-10T14:20:00Z", -5}},
         {5, -5},
         {"10/6/2024", "10/6/2024"}},
        {"rows spread over 40 minutes: the earliest gives the score",
         {{"2024-06-10T09:00:00Z", 3}, {"2024-06-10T09:20:00Z", 2}, {"2024-06-10T09:40:00Z", 1}},
         {3},
         {"10/6/2024"}},
        {"a session across midnight",
         {{"2024-06-10T23:30:00Z", 4}, {"2024-06-11T00:30:00Z", -2}},
         {4},
         {"10/6/2024"}},
        {"two hours apart is one sitting, a second more is two",
         {{"2024-06-10T09:00:00Z", 1}, {"2024-06-10T11:00:00Z", 2}, {"2024-06-10T13:00:01Z", 3}},
         {1, 3},
         {"10/6/2024", "10/6/2024"}},
        // 23:50 UTC and 01:10 local (00:10 UTC): one session; its date is the UTC row's day.
        {"UTC and local rows",
         {{"2024-06-10T23:50:00Z", -3}, {"2024-06-11T01:10:00", 6}, {"2024-06-11T09:00:00", 2}},
         {-3, 2},
         {"10/6/2024", "11/6/2024"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        surveyBox().clear();
        std::vector<Row> rows;
        for (const auto& [time, bees] : c.rows) rows.push_back(jack(time, bees));
        student_test::addRows(rows);
        // The name alone is enough here, as the box holds a single Jack King.
        auto* chart = new MyEmoPage(StudentIdentity::named(QStringLiteral("Jack King")));
        m_stack->push(chart);
        ASSERT_TRUE(waitFor([&] { return chart->hasLoaded(); }));
        EXPECT_EQ(wellbeingValues(chart), c.points);
        // Asks the bottom axis for its label at the x of each point, so the date checked is the
        // one shown under that score.
        QStringList dates;
        for (const auto& p : chart->chartView()->description().lines.front().points)
            dates << chart->chartView()->description().bottom.labelAt(p.x());
        EXPECT_EQ(dates, c.dates);
        // The deletion counts the same sittings.
        EXPECT_EQ(summariseStudentData(surveyBox().values(), chart->student()).sittings,
                  static_cast<qint64>(c.points.size()));
        m_stack->pop();
    }
}

// The same answer is stored once under question 13 and once under 14. The second case must draw
// nothing, which shows that the question id decides and not the answer text.
TEST_F(StudentIdentityTest, TheFamilyChartReadsQuestionThirteen) {
    const struct {
        const char* question;
        std::size_t bars;
    } cases[] = {{"13", 1}, {"14", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.question);
        surveyBox().clear();
        Row r = jack("2024-02-06T09:00:00Z", 0);
        // Replaces the default question 10, which jack() leaves in place.
        r.question = QString::fromUtf8(c.question);
        r.answer = QStringLiteral("Quite a bit");
        student_test::addRows({r});
        auto* chart = new MyChartFamily(StudentIdentity::named(QStringLiteral("Jack King")));
        m_stack->push(chart);
        ASSERT_TRUE(waitFor([&] { return chart->hasLoaded(); }));
        const auto& groups = chart->chartView()->description().bars.groups;
        ASSERT_EQ(groups.size(), c.bars);
        // Without a bar there is no first group to read. With one, "Quite a bit" must reach the
        // height 2.
        if (c.bars == 1) {
            EXPECT_DOUBLE_EQ(groups.front().rods.front().toY, 2.0);
        }
        m_stack->pop();
    }
}

}  // namespace
