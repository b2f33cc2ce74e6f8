// The two student pickers: their entries, the sort orders, the tiles and what a tap
// hands on.
#include "screens/select_name_page.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <algorithm>

#include "charts/averaged_individual_data_chart_page_by_name.h"
#include "dataset_test_support.h"
#include "screens/my_data_page.h"
#include "screens/select_averaged_name_page.h"
#include "student_test_support.h"
#include "ui/card_list.h"

namespace {

using student_test::dayTime;
using Mode = StudentPickerPage::SortMode;

// Reaches the shared sorting of the pickers.
struct PickerAccess : StudentPickerPage {
    using StudentPickerPage::applySort;
    using StudentPickerPage::StudentEntry;
};
using Entry = PickerAccess::StudentEntry;

// Year groups that read as numbers go by value, so "7" comes before "10" although "10" is first as
// text. A text such as "Unknown" goes behind the numbers, and two texts compare as texts. Equal
// numbers are not yet equal groups: " 7" and "7" both read as 7, and the blank then puts " 7"
// first. Only the same text gives 0.
TEST(StudentPickerSort, YearGroupsNumbersFirstThenTexts) {
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"7", "10", -1},
        {"10", "9", 1},
        {"10", "Unknown", -1},
        {"Unknown", "12", 1},
        {" 7", "7", -1},
        {"7", " 7", 1},
        {" 7", "8", -1},
        {"Unknown", "Year 9", -1},
        {"Unknown", "Unknown", 0},
        {"-1", "0", -1},
        {"7 ", "7", 1},
    };
    for (const auto& c : cases) {
        const int r =
            StudentPickerPage::compareYearGroup(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
        // Reduces the result to -1, 0 or 1, so the comparison may return a value of any size as
        // long as its sign is right.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    }
    // Blanks around the digits do not matter, but a word beside them makes the whole a text. Such
    // a text gets 999999, which is what puts "Year 9" behind Year 10 in the orders below.
    EXPECT_EQ(StudentPickerPage::yearAsIntOrMax(QStringLiteral(" 9 ")), 9);
    EXPECT_EQ(StudentPickerPage::yearAsIntOrMax(QStringLiteral("Year 9")), 999999);
}

// The entries are built by hand with their name parts and year group set directly, so the sorting
// is tested without a store or a screen. Two entries share first and last name and differ only in
// year, and two share only the surname, so the later sort keys decide their places.
TEST(StudentPickerSort, OrdersOfTheFourModes) {
    // Tags: first name, last name, year group.
    const std::vector<Entry> entries = {
        {"Zoe Adams 7", {}, "Zoe", "Adams", "7"},
        {"anna Brown 7", {}, "anna", "Brown", "7"},
        {"Anna Clark 10", {}, "Anna", "Clark", "10"},
        {"Bob Adams Unknown", {}, "Bob", "Adams", "Unknown"},
        {"Cara Diaz  7", {}, "Cara", "Diaz", " 7"},
        {"Anna Clark 9", {}, "Anna", "Clark", "9"},
        {"Dan evans Year 9", {}, "Dan", "evans", "Year 9"},
    };
    // The year's own text decides before the surname: " 7" and "7" are the same number, yet Cara
    // Diaz precedes Zoe Adams because the blank sorts first. Then come 9 and 10 by value, and the
    // two texts last, "Unknown" before "Year 9".
    const QStringList byYear = {"Cara Diaz  7",    "Zoe Adams 7",   "anna Brown 7",
                                "Anna Clark 9",    "Anna Clark 10", "Bob Adams Unknown",
                                "Dan evans Year 9"};
    // In the surname order a tie goes to the year before the first name: Zoe Adams in 7 precedes
    // Bob Adams in "Unknown", although Bob comes before Zoe. Small letters follow capitals here
    // too, so "evans" is last. Anna Clark in 9 precedes Anna Clark in 10 in both name orders, as
    // the years compare by value.
    const struct {
        Mode mode;
        QStringList order;
    } cases[] = {
        // Capitals before small letters: anna after Zoe.
        {Mode::FirstName,
         {"Anna Clark 9", "Anna Clark 10", "Bob Adams Unknown", "Cara Diaz  7", "Dan evans Year 9",
          "Zoe Adams 7", "anna Brown 7"}},
        {Mode::Surname,
         {"Zoe Adams 7", "Bob Adams Unknown", "anna Brown 7", "Anna Clark 9", "Anna Clark 10",
          "Cara Diaz  7", "Dan evans Year 9"}},
        {Mode::YearGroup, byYear},
        {Mode::YearSurname, byYear},
    };
    // applySort() reorders the vector it is given, so each mode gets a fresh copy. Otherwise one
    // mode's result would be the next one's input and could hide a tie that is left undecided.
    for (const auto& c : cases) {
        std::vector<Entry> sorted = entries;
        PickerAccess::applySort(sorted, c.mode);
        QStringList tags;
        for (const Entry& e : sorted) tags << e.displayName;
        EXPECT_EQ(tags, c.order) << static_cast<int>(c.mode);
    }
}

// Screen tests of both pickers on a page stack. A test that needs records writes them before it
// calls open(), because the picker reads the store while it loads and open() returns once that is
// over.
class PickerScreen : public dataset_test::StoreTest {
protected:
    template <class Picker>
    Picker* open() {
        // The stack gets the page and the tests keep only a plain pointer to it, which they use
        // while the picker is still on the stack and never delete.
        auto* picker = new Picker;
        m_stack->push(picker);
        // Loading is still under way when push() returns, so the tiles may be read only after the
        // wait. These are EXPECT checks because an ASSERT needs a function that returns void, and
        // this one returns the picker.
        EXPECT_TRUE(picker->isLoading());
        EXPECT_TRUE(waitFor([&] { return !picker->isLoading(); }));
        return picker;
    }
    // The window shown and active, as the keyboard needs it (focus, the back shortcut).
    void showActive() {
        // Only a shown window can become active, and without an active window no widget has the
        // keyboard focus. The tests call this before open(), so the focus that a picker takes on
        // opening can be checked.
        m_stack->show();
        QApplication::setActiveWindow(m_stack.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_stack.get()));
    }
    // Each tile as "title / subtitle".
    static QStringList tiles(const StudentPickerPage* p) {
        // Reads the cards in the order of the list, so one comparison checks the sorting, the
        // names and the year lines together. value(0) gives an empty text for a card without lines
        // instead of reading out of range. A nameless student shows as " / Year 7".
        QStringList out;
        for (int i = 0; i < p->list()->count(); ++i) {
            const ui::Card c = p->list()->card(i);
            out << c.title + " / " + c.lines.value(0);
        }
        return out;
    }
    // The key is given apart from the name fields, so a test can use a key such as "a" that has
    // nothing to do with the name on the tile.
    static void addAveraged(const std::string& key, store::Map record) {
        dynamicBox(boxes::kAveragedDataName).put(store::Key::text(key), store::Value(record));
    }
};

// Rows are grouped into students by the joined name and the year group, both trimmed of blanks. A
// name that occurs in two years at once becomes two entries, and their titles then carry the year
// to tell them apart.
TEST_F(PickerScreen, RawPickerListsEachStudentOnce) {
    using R = student_test::Row;
    // Ten rows make seven tiles. Anna Smith's two Year 7 rows, the two spellings of Anna Marie
    // Smith and Bob's " 7" and "7" each fall together. The row without names and the one without a
    // year group still get a tile of their own.
    student_test::addRows({
        R{.first = "Anna", .last = "Smith", .yearGroup = "7", .time = dayTime(0)},
        R{.first = "Anna", .last = "Smith", .question = "7", .yearGroup = "7", .time = dayTime(0)},
        R{.first = "Anna", .last = "Smith", .yearGroup = "8", .time = dayTime(1)},
        // One student, two splits of the name: the later row gives the parts.
        R{.first = "Anna Marie", .last = "Smith", .yearGroup = "9", .time = dayTime(2)},
        R{.first = " Anna",
          .middle = "Marie ",
          .last = "Smith",
          .yearGroup = "9",
          .time = dayTime(3)},
        R{.first = "Anna Jo", .last = "Zed", .yearGroup = "9", .time = dayTime(3)},
        R{.question = "1", .yearGroup = "7", .time = dayTime(4), .absentNames = true},
        R{.first = "Bob", .last = "Jones", .yearGroup = " 7", .time = dayTime(5)},
        R{.first = "Bob", .last = "Jones", .yearGroup = "7", .time = dayTime(5)},
        R{.first = "Cy", .last = "Lo", .yearGroup = std::nullopt, .time = dayTime(5)},
    });
    SelectNamePage* picker = open<SelectNamePage>();
    EXPECT_EQ(picker->title(), QStringLiteral("Select a Name"));
    EXPECT_EQ(picker->sortMode(), Mode::YearSurname);
    EXPECT_TRUE(picker->chip(Mode::YearSurname)->isChecked());
    // Anna Smith in Year 7 and Year 8 in one week are two children; the Year 9 rows, written
    // with the middle name, are a third. " 7" and "7" are one year group.
    EXPECT_EQ(tiles(picker), (QStringList{
                                 " / Year 7",
                                 "Bob Jones / Year 7",
                                 "Anna Smith \u00B7 Year 7 / Year 7",
                                 "Anna Smith \u00B7 Year 8 / Year 8",
                                 "Anna Marie Smith / Year 9",
                                 "Anna Jo Zed / Year 9",
                                 "Cy Lo / No year group",
                             }));
    // The merged entry's first name is "Anna" (its last row): it sorts before "Anna Jo".
    picker->chip(Mode::FirstName)->click();
    EXPECT_EQ(picker->sortMode(), Mode::FirstName);
    EXPECT_TRUE(picker->chip(Mode::FirstName)->isChecked());
    EXPECT_FALSE(picker->chip(Mode::YearSurname)->isChecked());
    // Had the merged entry kept the parts of its earlier row, its first name would be "Anna Marie"
    // and it would stand behind "Anna Jo". The tile's title is the same for both splits, so only
    // this order shows which row gave the parts.
    EXPECT_EQ(tiles(picker), (QStringList{
                                 " / Year 7",
                                 "Anna Smith \u00B7 Year 7 / Year 7",
                                 "Anna Smith \u00B7 Year 8 / Year 8",
                                 "Anna Marie Smith / Year 9",
                                 "Anna Jo Zed / Year 9",
                                 "Bob Jones / Year 7",
                                 "Cy Lo / No year group",
                             }));
    // Tapping the selected chip again keeps it selected and the order.
    const QStringList before = tiles(picker);
    picker->chip(Mode::FirstName)->click();
    EXPECT_TRUE(picker->chip(Mode::FirstName)->isChecked());
    EXPECT_EQ(tiles(picker), before);
    // "Year" and "Year & Surname" give the same order.
    picker->chip(Mode::YearGroup)->click();
    const QStringList byYear = tiles(picker);
    picker->chip(Mode::YearSurname)->click();
    EXPECT_EQ(tiles(picker), byYear);
}

TEST_F(PickerScreen, RawPickerOpensTheChartMenuWithTheDisplayName) {
    using R = student_test::Row;
    // The blanks around "Anna" and the empty middle name must leave no trace: the title and the
    // name handed on are both "Anna Smith", with one space. The years 7, 8 and 9 fix the rows as 0
    // for Anna, 1 for Ben and 2 for the nameless student.
    student_test::addRows({
        R{.first = "  Anna ", .middle = "", .last = "Smith", .yearGroup = "7", .time = dayTime(0)},
        R{.first = "Ben", .last = "Ode", .yearGroup = "8", .time = dayTime(0)},
        R{.yearGroup = "9", .time = dayTime(0), .absentNames = true},
    });
    SelectNamePage* picker = open<SelectNamePage>();
    ui::CardList* list = picker->list();
    // A screen reader gets the title and the year line as one text, parted by a line break.
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Anna Smith\nYear 7"));

    // Keyboard: the first entry is current; Down moves, Enter opens.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    auto* menu = qobject_cast<MyDataPage*>(m_stack->top());
    // The cast gives null if another kind of page is on top, and the test must stop there before
    // it reads the name.
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QStringLiteral("Ben Ode"));
    m_stack->pop();
    EXPECT_EQ(m_stack->top(), picker);

    // A click on a tile; the nameless entry hands on an empty name.
    const QRect third = list->visualRect(list->model()->index(2, 0));
    // visualRect() is in the coordinates of the viewport, so the click has to go to the viewport
    // and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    menu = qobject_cast<MyDataPage*>(m_stack->top());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QString());
    m_stack->pop();

    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    menu = qobject_cast<MyDataPage*>(m_stack->top());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QStringLiteral("Anna Smith"));
    // The three are the page beneath the picker, the picker and one menu. A tap handled twice
    // would make it four.
    EXPECT_EQ(m_stack->depth(), 3);  // one click opens one screen
}

TEST_F(PickerScreen, AnEmptyBoxSaysWhatIsMissingAndWhereToGetIt) {
    // Gives the label's text only if the page would show it. isVisibleTo() asks about the label
    // relative to the page, so it works although this test never shows the window. A missing or
    // hidden label gives an empty text, which fails the comparison.
    const auto emptyText = [](ui::Page* page) {
        auto* label = page->findChild<QLabel*>(QStringLiteral("EmptyText"));
        return label && label->isVisibleTo(page) ? label->text() : QString();
    };
    const QString noSurveyData =
        QStringLiteral("No survey data yet. Import a CSV file under Data Management.");
    SelectNamePage* raw = open<SelectNamePage>();
    EXPECT_EQ(raw->list()->count(), 0);
    // An empty store is no error: the error text stays empty and the hint takes its place, with
    // the same words in both pickers.
    EXPECT_TRUE(raw->errorText().isEmpty());
    EXPECT_EQ(emptyText(raw), noSurveyData);
    SelectAveragedNamePage* averaged = open<SelectAveragedNamePage>();
    EXPECT_EQ(averaged->list()->count(), 0);
    EXPECT_TRUE(averaged->errorText().isEmpty());
    EXPECT_EQ(emptyText(averaged), noSurveyData);
}

// Five records give four tiles. Unlike the raw picker, this one leaves out a student without a
// name. The year may stand under "Year Group" or "YearGroup", as a text with blanks or as a
// number.
TEST_F(PickerScreen, AveragedPickerSkipsNamelessRecordsAndReadsEitherYearKey) {
    using store::Value;
    addAveraged("Anna  Smith", {{"Year Group", "10"},
                                {"First Name", "Anna"},
                                {"Middle Name", ""},
                                {"Last Name", "Smith"}});
    // Null, blank and empty text all count as no name part. With its Year 7 this record would be
    // the first tile if it were not skipped.
    addAveraged(
        "a",
        {{"Year Group", "7"}, {"First Name", Value()}, {"Middle Name", " "}, {"Last Name", ""}});
    addAveraged("b", {{"YearGroup", " 8 "}, {"First Name", "Ben"}, {"Last Name", "Ode"}});
    addAveraged(
        "c",
        {{"Year Group", Value()}, {"First Name", "Cy"}, {"Middle Name", "J"}, {"Last Name", "Lo"}});
    addAveraged("d", {{"First Name", "  Di  "},
                      {"Middle Name", Value()},
                      {"Last Name", "Wu"},
                      {"Year Group", 9}});
    SelectAveragedNamePage* picker = open<SelectAveragedNamePage>();
    EXPECT_EQ(picker->title(), QStringLiteral("Select a Name"));
    // The years sort by value, 8, 9 and 10, and the null year goes last. Missing, null and empty
    // middle names leave no extra space in the title.
    EXPECT_EQ(tiles(picker), (QStringList{
                                 "Ben Ode / Year 8",
                                 "Di Wu / Year 9",
                                 "Anna Smith / Year 10",
                                 "Cy J Lo / No year group",
                             }));
    // Skipping the nameless record is ordinary and must not be reported as an error.
    EXPECT_TRUE(picker->errorText().isEmpty());
}

TEST_F(PickerScreen, AveragedPickerHandsOnTheFullName) {
    addAveraged("Anna  Smith", {{"Year Group", "10"},
                                {"First Name", "Anna"},
                                {"Middle Name", ""},
                                {"Last Name", "Smith"}});
    SelectAveragedNamePage* picker = open<SelectAveragedNamePage>();
    // An ASSERT, because the Enter below opens the current entry and would prove nothing with
    // another list.
    ASSERT_EQ(tiles(picker), QStringList{"Anna Smith / Year 10"});
    picker->list()->setFocus();
    QTest::keyClick(picker->list(), Qt::Key_Enter);
    auto* chart = qobject_cast<AveragedIndividualDataChartPageByName*>(m_stack->top());
    ASSERT_NE(chart, nullptr);
    // The chart gets the name with both spaces, the same text as the record's key, while the tile
    // shows it with one. Passing on the tile's title would fail here.
    EXPECT_EQ(chart->name(), QStringLiteral("Anna  Smith"));
}

// A value of the wrong kind ends in an error text and an empty list, and the wait in open() still
// has to finish.
TEST_F(PickerScreen, AveragedPickerShowsTheErrorOfARecordThatIsNoMap) {
    dynamicBox(boxes::kAveragedDataName).put(store::Key::text("x"), store::Value("text"));
    SelectAveragedNamePage* picker = open<SelectAveragedNamePage>();
    EXPECT_FALSE(picker->errorText().isEmpty());
    EXPECT_EQ(picker->list()->count(), 0);
}

// Names with accents, hyphens, apostrophes and middle names, in three year groups.
void addSearchFixture() {
    using R = student_test::Row;
    // Eight students, so the counts below read "of 8". "Zoë" and "Zoe" differ only by the accent,
    // and "ANNA" is in capitals, to show that the search ignores both.
    const struct {
        const char* first;
        std::optional<QString> middle;
        const char* last;
        const char* year;
    } names[] = {
        {"Zoë", std::nullopt, "Brown", "7"},       {"Maria", "José", "García", "8"},
        {"Grace", std::nullopt, "Al-Hassan", "7"}, {"Sean", std::nullopt, "O'Brien", "9"},
        {"Zoe", "Anne", "Smith-Jones", "8"},       {"Lena", std::nullopt, "Müller", "9"},
        {"Søren", std::nullopt, "Nørgaard", "7"},  {"ANNA", std::nullopt, "Lee", "9"},
    };
    std::vector<R> rows;
    for (const auto& n : names) {
        // The row's time is worked out before the row is added, so the size is its index and the
        // students get days 0 to 7, one each.
        rows.push_back(R{.first = QString::fromUtf8(n.first),
                         .middle = n.middle,
                         .last = QString::fromUtf8(n.last),
                         .yearGroup = QString::fromUtf8(n.year),
                         .time = dayTime(static_cast<int>(rows.size()))});
    }
    student_test::addRows(rows);
}

TEST_F(PickerScreen, SearchFindsAnyPartOfTheNameIgnoringCaseAndAccents) {
    showActive();
    addSearchFixture();
    SelectNamePage* picker = open<SelectNamePage>();
    // The picker opens with the keyboard in the search field, so one can type at once.
    EXPECT_EQ(QApplication::focusWidget(), picker->searchField());
    EXPECT_EQ(picker->countLabel()->text(), QStringLiteral("8 students"));
    // The query is split into words and each must occur somewhere in the name. Hyphens count as
    // spaces and apostrophes as nothing, in query and name alike, so "al hassan" finds Al-Hassan
    // and "obrien" finds O'Brien. "an" finds Hassan, Anne, ANNA and Sean, while "zoe x" finds
    // nobody because no Zoe has an x.
    const struct {
        const char* query;
        QStringList tiles;  // in the "Year & Surname" order
        const char* count;
    } cases[] = {
        {"zoe", {"Zoë Brown / Year 7", "Zoe Anne Smith-Jones / Year 8"}, "2 of 8 students"},
        {"ZOË", {"Zoë Brown / Year 7", "Zoe Anne Smith-Jones / Year 8"}, "2 of 8 students"},
        {"garc", {"Maria José García / Year 8"}, "1 of 8 students"},
        {"jose", {"Maria José García / Year 8"}, "1 of 8 students"},  // a middle name
        {"hassan", {"Grace Al-Hassan / Year 7"}, "1 of 8 students"},
        {"al-has", {"Grace Al-Hassan / Year 7"}, "1 of 8 students"},
        {"al hassan", {"Grace Al-Hassan / Year 7"}, "1 of 8 students"},
        {"jones", {"Zoe Anne Smith-Jones / Year 8"}, "1 of 8 students"},
        {"obrien", {"Sean O'Brien / Year 9"}, "1 of 8 students"},
        {"o'brien", {"Sean O'Brien / Year 9"}, "1 of 8 students"},
        {"o’brien", {"Sean O'Brien / Year 9"}, "1 of 8 students"},
        {"muller", {"Lena Müller / Year 9"}, "1 of 8 students"},
        {"soren norg", {"Søren Nørgaard / Year 7"}, "1 of 8 students"},
        // Every word, in any order and any part.
        {"smith zoe", {"Zoe Anne Smith-Jones / Year 8"}, "1 of 8 students"},
        {"  anna   LEE ", {"ANNA Lee / Year 9"}, "1 of 8 students"},
        {"an",
         {"Grace Al-Hassan / Year 7", "Zoe Anne Smith-Jones / Year 8", "ANNA Lee / Year 9",
          "Sean O'Brien / Year 9"},
         "4 of 8 students"},
        {"zoe x", {}, "0 of 8 students"},
    };
    for (const auto& c : cases) {
        // Typing adds to what the field holds, so the last query has to go first.
        picker->searchField()->clear();
        const QString query = QString::fromUtf8(c.query);
        // Typed where the keyboard simulation can (ASCII), inserted as a paste otherwise.
        if (std::all_of(query.begin(), query.end(), [](QChar ch) { return ch.unicode() < 128; }))
            QTest::keyClicks(picker->searchField(), query);
        else
            picker->searchField()->insert(query);
        // Checked straight after the typing, with no wait: the list and the count must follow the
        // text at once.
        EXPECT_EQ(tiles(picker), c.tiles) << c.query;
        EXPECT_EQ(picker->countLabel()->text(), QString::fromUtf8(c.count)) << c.query;
    }
    picker->searchField()->clear();
    EXPECT_EQ(picker->list()->count(), 8);
    EXPECT_EQ(picker->countLabel()->text(), QStringLiteral("8 students"));
}

TEST_F(PickerScreen, SearchKeepsTheSortOrderAndTheKeysOpenAndGoBack) {
    showActive();
    addSearchFixture();
    SelectNamePage* picker = open<SelectNamePage>();
    QLineEdit* search = picker->searchField();
    QTest::keyClicks(search, "zoe");
    picker->chip(Mode::FirstName)->click();
    // The search treats "Zoë" and "Zoe" alike but the sorting does not: plain e comes before ë, so
    // Zoe in Year 8 precedes Zoë in Year 7. Were they equal, the year would turn the two round.
    EXPECT_EQ(tiles(picker), (QStringList{"Zoe Anne Smith-Jones / Year 8", "Zoë Brown / Year 7"}));
    picker->chip(Mode::Surname)->click();
    EXPECT_EQ(tiles(picker), (QStringList{"Zoë Brown / Year 7", "Zoe Anne Smith-Jones / Year 8"}));
    EXPECT_EQ(picker->countLabel()->text(), QStringLiteral("2 of 8 students"));

    // Enter opens the first student listed.
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Return);
    auto* menu = qobject_cast<MyDataPage*>(m_stack->top());
    ASSERT_NE(menu, nullptr);
    // The first entry is that of the filtered list in the order now chosen, by surname, so Brown
    // and not Smith-Jones.
    EXPECT_EQ(menu->name(), QStringLiteral("Zoë Brown"));
    m_stack->pop();

    // Down moves into the list, Enter there opens the entry.
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Down);
    // This first Down only moves the focus and leaves the first entry current. The Down sent to
    // the list then reaches the second, Zoe Anne Smith-Jones.
    EXPECT_EQ(QApplication::focusWidget(), picker->list());
    QTest::keyClick(picker->list(), Qt::Key_Down);
    QTest::keyClick(picker->list(), Qt::Key_Return);
    menu = qobject_cast<MyDataPage*>(m_stack->top());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QStringLiteral("Zoe Anne Smith-Jones"));
    m_stack->pop();

    // Enter with no match opens nothing.
    search->setFocus();
    QTest::keyClicks(search, "qqq");
    QTest::keyClick(search, Qt::Key_Return);
    // No name contains "qqq", so the list is empty and the picker must stay on top.
    EXPECT_EQ(m_stack->top(), picker);

    // Escape clears the field first, then goes back.
    const int depth = m_stack->depth();
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(picker->list()->count(), 8);
    EXPECT_EQ(m_stack->depth(), depth);
    // With the field already empty, Escape takes the picker off the stack. Only the stack is
    // looked at afterwards, as the page and its search field may be gone.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(m_stack->depth(), depth - 1);
}

TEST_F(PickerScreen, AveragedPickerSearchesToo) {
    showActive();
    addAveraged(
        "Zoë  Brown",
        {{"Year Group", "7"}, {"First Name", "Zoë"}, {"Middle Name", ""}, {"Last Name", "Brown"}});
    addAveraged("Ben Ode", {{"Year Group", "8"}, {"First Name", "Ben"}, {"Last Name", "Ode"}});
    SelectAveragedNamePage* picker = open<SelectAveragedNamePage>();
    EXPECT_EQ(QApplication::focusWidget(), picker->searchField());
    // The accent is ignored here as in the raw picker, and Enter in the field opens the only
    // match, whose name reaches the chart with its two spaces.
    QTest::keyClicks(picker->searchField(), "zoe");
    EXPECT_EQ(tiles(picker), QStringList{"Zoë Brown / Year 7"});
    EXPECT_EQ(picker->countLabel()->text(), QStringLiteral("1 of 2 students"));
    QTest::keyClick(picker->searchField(), Qt::Key_Enter);
    auto* chart = qobject_cast<AveragedIndividualDataChartPageByName*>(m_stack->top());
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->name(), QStringLiteral("Zoë  Brown"));
}

// The key is what makes a typed query and a stored name comparable: small letters, no accents,
// hyphens and tabs as single spaces, no apostrophes of either form, and no blanks at the ends. The
// letters ø, ł, ß and æ do not split into a base letter and an accent in Unicode, so they need
// replacements of their own. "Ærø" gives "ae", "r" and "o", one letter longer than the name.
TEST(StudentPickerSearch, FoldedKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"Zoë García-Núñez", "zoe garcia nunez"},
        {"  ANNA\tMarie  ", "anna marie"},
        {"Søren Łukasz Straße", "soren lukasz strasse"},
        {"O'Brien O’Neil", "obrien oneil"},
        {"Ærø", "aero"},
    };
    for (const auto& [text, key] : cases)
        EXPECT_EQ(StudentPickerPage::searchKey(QString::fromUtf8(text)), QString::fromUtf8(key))
            << text;
}

}  // namespace
