// The emotional wellbeing statistics: band counts, pies, the low-band list with its sort
// orders and shortcuts, and the two CSV exports.

#include "charts/emo_wellbeing_stats.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <array>
#include <optional>

#include "charts/averaged_individual_data_chart_page_by_name.h"
#include "charts/emo_wellbeing_stats_data.h"
#include "dataset_test_support.h"
#include "operations/app_store.h"
#include "screens/my_data_page.h"
#include "support/patience.h"
#include "support/wait_for.h"
#include "ui/chart_legend.h"
#include "ui/chart_view.h"
#include "ui/page_stack.h"

// Readable failure output for texts.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using emo_stats::Bands;
using emo_stats::LowBeesSort;
using emo_stats::LowBeesStudent;

// An averaged record with the keys the screen reads; nullopt leaves a key out.
store::Value student(const char* first, const char* middle, const char* last,
                     std::optional<store::Value> year, std::optional<store::Value> sex,
                     std::optional<store::Value> band) {
    // The map is built pair by pair, so a key can be really absent. An optional that holds a null
    // store::Value is a third case: the key is written, with null as its value.
    store::Map m{{store::Value("First Name"), store::Value(first)},
                 {store::Value("Middle Name"), store::Value(middle)},
                 {store::Value("Last Name"), store::Value(last)}};
    if (year) m.emplace_back(store::Value("Year Group"), *year);
    if (sex) m.emplace_back(store::Value("Sex"), *sex);
    if (band) m.emplace_back(store::Value("BEES_cat"), *band);
    m.emplace_back(store::Value("num_low"), store::Value(std::int64_t{5}));
    return store::Value(std::move(m));
}

// The nine records are traced by hand into the table below. Year "9" has Ann and Jo (female, low),
// Cy (male, mod) and Ivy (no sex, low), which gives male {0,1,0}, female {2,0,0}, other {1,0,0}
// and four students.
TEST(EmoStatsCounts, CountsBandsPerYearGroupAndSexInFirstMetOrder) {
    // Flo's year is present but null, unlike Ivy's sex, whose key is missing. A null year ends up
    // in the group "Unknown".
    const store::Value null(nullptr);
    const emo_stats::EmoStats stats = emo_stats::computeEmoStats({
        student("Ann", "", "Lee", "9", "Female", "low"),
        student("Bob", "", "Ray", "10", "Male", "high"),
        student("Cy", "", "Oz", "9", "Male", "mod"),
        student("Di", "", "Po", "7", "Female", "Unknown"),     // counted nowhere, year stays
        student("Ed", "", "Qi", "9 ", "Female", "mod"),        // not trimmed: another year
        student("Flo", "", "Ng", null, "Female", "High"),      // case-sensitive band
        student(" Gus ", " ", " Hal  Ng ", "10", "M", "low"),  // other sex: listed only
        student("Ivy", "", "Wu", "9", std::nullopt, "low"),    // absent sex: listed only
        student("Jo", "", "Ka", "9", "Female", "low"),
    });
    // Students of another or no sex have counters of their own; every student of a year
    // group counts towards its size, with a counted band or not.
    struct Expected {
        const char* year;
        Bands male;
        Bands female;
        Bands other;
        int students;
    };
    // Bands are written low, mod, high. The rows stand in the order in which the records first
    // name a year: 9, 10, 7, "9 " with its blank, then Unknown. Di and Flo raise the student count
    // of their years but leave the bands at zero, as "Unknown" and "High" are not counted bands.
    const std::vector<Expected> expected{
        {"9", {0, 1, 0}, {2, 0, 0}, {1, 0, 0}, 4},       {"10", {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, 2},
        {"7", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},       {"9 ", {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, 1},
        {"Unknown", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 1},
    };
    // The sizes must agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(stats.yearGroups.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].year);
        EXPECT_EQ(stats.yearGroups[i].yearGroup, expected[i].year);
        EXPECT_EQ(stats.yearGroups[i].male, expected[i].male);
        EXPECT_EQ(stats.yearGroups[i].female, expected[i].female);
        EXPECT_EQ(stats.yearGroups[i].other, expected[i].other);
        EXPECT_EQ(stats.yearGroups[i].students, expected[i].students);
    }
    // Four of the nine records have the band "low", and they keep the order of the input. The name
    // is joined from its three parts with blanks trimmed and runs of blanks reduced to one, so "
    // Gus ", " " and " Hal  Ng " read "Gus Hal Ng".
    ASSERT_EQ(stats.lowBees.size(), 4u);
    EXPECT_EQ(stats.lowBees[0].name, "Ann Lee");
    EXPECT_EQ(stats.lowBees[1].name, "Gus Hal Ng");
    EXPECT_EQ(stats.lowBees[1].yearGroup, "10");
    EXPECT_EQ(stats.lowBees[2].name, "Ivy Wu");
    EXPECT_EQ(stats.lowBees[3].name, "Jo Ka");
}

TEST(EmoStatsCounts, AYearSexOrBandThatIsNoTextFailsTheLoad) {
    for (const char* key : {"Year Group", "Sex", "BEES_cat"}) {
        SCOPED_TRACE(key);
        // The map is built anew for each key, so just one of its three values is wrong at a time
        // and the other two cannot be what makes the load throw.
        store::Map m{{store::Value("Year Group"), store::Value("7")},
                     {store::Value("Sex"), store::Value("Male")},
                     {store::Value("BEES_cat"), store::Value("low")}};
        for (auto& [k, v] : m) {
            if (k.asText() == key) v = store::Value(std::int64_t{7});
        }
        EXPECT_THROW(emo_stats::computeEmoStats({store::Value(m)}), store::Error);
    }
    // A list element that is not a map at all must end in the same store::Error, which is what the
    // screen test with a plain integer record relies on.
    EXPECT_THROW(emo_stats::computeEmoStats({store::Value("not a record")}), store::Error);
}

TEST(EmoStatsPies, SectionsAndPercentLabels) {
    struct Section {
        QRgb color;
        const char* title;
    };
    constexpr QRgb kRed = 0xFFF44336, kYellow = 0xFFFFEB3B, kGreen = 0xFF4CAF50;
    struct Case {
        Bands counts;
        std::vector<Section> sections;
    };
    // A band with a zero count gets no section, so an all-zero pie has none. Each percentage is
    // rounded by itself and the sum is not corrected: three thirds show 33% each (99 in all),
    // while 1 and 7 of 8 show 13% and 88% (101 in all).
    const std::vector<Case> cases{
        {{0, 0, 0}, {}},
        {{1, 1, 1}, {{kRed, "33%"}, {kYellow, "33%"}, {kGreen, "33%"}}},
        {{0, 2, 2}, {{kYellow, "50%"}, {kGreen, "50%"}}},
        {{1, 0, 2}, {{kRed, "33%"}, {kGreen, "67%"}}},
        {{1, 7, 0}, {{kRed, "13%"}, {kYellow, "88%"}}},  // 12.5 and 87.5 round up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.counts));
        const auto sections = emo_stats::pieSections(c.counts);
        // An assertion rather than an expectation, since the loop below reads the expected
        // sections by the index of the actual ones.
        ASSERT_EQ(sections.size(), c.sections.size());
        for (std::size_t i = 0; i < sections.size(); ++i) {
            EXPECT_EQ(sections[i].color, QColor::fromRgba(c.sections[i].color));
            EXPECT_EQ(sections[i].title, c.sections[i].title);
            EXPECT_EQ(sections[i].radius, 40);
        }
    }
    const ui::ChartDescription d = emo_stats::pieChart({1, 1, 1});
    EXPECT_EQ(d.kind, ui::ChartKind::Pie);
    EXPECT_EQ(d.pie.centerSpaceRadius, 40);
    EXPECT_EQ(d.pie.sectionsSpace, 0);
}

TEST(EmoStatsNames, SurnameFirstAndYearNumbers) {
    // The last word counts as the surname and moves to the front; the words before it follow the
    // comma with single blanks. A name of one word has nothing to put after a comma and stays as
    // it is.
    const std::vector<std::pair<QString, QString>> names{
        {"Anna Smith", "Smith, Anna"},
        {" Mary  Ann   Smith ", "Smith, Mary Ann"},
        {"Cher", "Cher"},
        {"", ""},
    };
    for (const auto& [name, shown] : names) EXPECT_EQ(emo_stats::displaySurnameFirst(name), shown);
    // Only the last word is the surname, so a particle such as "de" stays with the first names.
    // The sort orders and the dialog's texts below depend on this.
    EXPECT_EQ(emo_stats::surnameOf(" Anna  de  Wit "), "Wit");
    // The year group reads as on the year-group charts.
    const std::vector<std::pair<QString, QString>> entries{
        {"9", "Smith, Mary Ann (Year 9)"},
        {"Year 9", "Smith, Mary Ann (Year 9)"},
        {"Unknown", "Smith, Mary Ann (No year group)"},
        {"", "Smith, Mary Ann (No year group)"},
        {QString(), "Smith, Mary Ann (No year group)"},
    };
    // The empty and the null QString are both tried because they differ in Qt (isNull) yet must
    // read the same here.
    for (const auto& [year, text] : entries)
        EXPECT_EQ(emo_stats::lowBeesEntryText({"Mary Ann Smith", year}), text)
            << year.toStdString();

    // The first run of digits is the year: "Y9b12" gives 9, not 912 or 12. Without digits the
    // result is 9999, which sorts after the real years. 3000000000 does not fit 32 bits and must
    // survive, hence long long; twenty nines do not fit 64 bits either and fall back to 9999.
    const std::vector<std::pair<QString, long long>> years{
        {"7", 7},
        {"Year 10", 10},
        {"Y9b12", 9},
        {"Unknown", 9999},
        {"", 9999},
        {"3000000000", 3000000000LL},
        {"99999999999999999999", 9999},
    };
    for (const auto& [text, year] : years)
        EXPECT_EQ(emo_stats::yearGroupAsInt(text), year) << text.toStdString();
}

TEST(EmoStatsSort, FiveOrders) {
    // The loaded order is chosen to show what happens on ties: Anna and Ben share year 7, and Anna
    // is loaded first although her surname, Wit, sorts after Adams.
    const std::vector<LowBeesStudent> loaded{
        {"Zed Unknown", "Unknown"},
        {"Anna de Wit", "7"},
        {"Carl Berg", "10"},
        {"Ben Adams", "7"},
    };
    const auto names = [](const std::vector<LowBeesStudent>& list) {
        QStringList out;
        for (const auto& s : list) out << s.name;
        return out;
    };
    struct Case {
        LowBeesSort sort;
        QStringList order;
    };
    // Both plain year orders leave Anna before Ben, as loaded, so descending is not the ascending
    // list reversed. Only YearThenSurname breaks the tie by surname and puts Ben first. "Unknown"
    // counts as 9999: last when ascending, first when descending. In the surname orders Zed's
    // surname is the word "Unknown", between Berg and Wit.
    const std::vector<Case> cases{
        {LowBeesSort::YearAscending, {"Anna de Wit", "Ben Adams", "Carl Berg", "Zed Unknown"}},
        {LowBeesSort::YearDescending, {"Zed Unknown", "Carl Berg", "Anna de Wit", "Ben Adams"}},
        {LowBeesSort::SurnameAscending, {"Ben Adams", "Carl Berg", "Zed Unknown", "Anna de Wit"}},
        {LowBeesSort::SurnameDescending, {"Anna de Wit", "Zed Unknown", "Carl Berg", "Ben Adams"}},
        {LowBeesSort::YearThenSurname, {"Ben Adams", "Anna de Wit", "Carl Berg", "Zed Unknown"}},
    };
    // Each case sorts the same constant list, so no order inherits its ties from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.sort));
        EXPECT_EQ(names(emo_stats::sortedLowBees(loaded, c.sort)), c.order);
    }
    // The texts are also what the dialog's selector is driven by further down, so a change here
    // has to be made there too.
    EXPECT_EQ(emo_stats::sortChoiceTexts(),
              QStringList({"Year (ascending)", "Year (descending)", "Surname (A → Z)",
                           "Surname (Z → A)", "Year then Surname"}));
}

// ---- the screen ------------------------------------------------------------------------

class EmoStatsScreen : public dataset_test::StoreTest {
protected:
    // Writes straight into the averaged box, without running the averaging. The tests fill the box
    // before they call open(), so that the screen's load finds the records.
    static void put(const char* key, store::Value v) {
        dynamicBox(boxes::kAveragedDataName).put(store::Key::text(key), std::move(v));
    }
    // Opens the screen and waits until its records are in (they load off the UI thread).
    EmoWellbeingStats* open() {
        // Created without a parent; once pushed, the page belongs to m_stack.
        auto* page = new EmoWellbeingStats;
        m_stack->push(page);
        waitFor([&] { return !page->isLoading(); });
        return page;
    }
    // The search goes through all descendants and gives null when no button has that name. One
    // test uses the null to show that the screen has no export button.
    static QPushButton* button(QWidget* in, const char* objectName) {
        return in->findChild<QPushButton*>(QString::fromLatin1(objectName));
    }
    static void clickCell(QAbstractItemView* view, const QModelIndex& index) {
        // The cell is scrolled into view first, because the click is placed by its rectangle in
        // the viewport.
        view->scrollTo(index);
        const QPointF at = view->visualRect(index).center();
        const QPointF global = view->viewport()->mapToGlobal(at);
        // The events go directly to the viewport, where an item view takes its mouse input, so the
        // click does not depend on the real pointer or on which window is active.
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // On release the left button is the one that changed, but it is no longer among those held
        // down, hence NoButton.
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &press);
        QApplication::sendEvent(view->viewport(), &release);
    }
    static QStringList listTexts(QDialog* dialog) {
        auto* list = dialog->findChild<QAbstractItemView*>("lowBeesList");
        QStringList out;
        // Just column 0 is read, the student's text; the row order of the model is the order the
        // dialog shows.
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            out << list->model()->index(r, 0).data().toString();
        }
        return out;
    }
    // The loaded names in the students' full-name key order.
    void putSchool() {
        // The keys join first, middle and last name with blanks, so an empty middle name leaves
        // two in a row. The six students make four year groups (7, 9, 10 and none) and four low
        // scores: Anna, Ben, Cher and Flo. Eve's band is not a counted one, Flo has neither a year
        // nor a sex of M/F kind, and nobody is "high".
        put("Anna  de Wit", student("Anna", "", "de Wit", "7", "Female", "low"));
        put("Ben  Adams", student("Ben", "", "Adams", "7", "Male", "low"));
        put("Cher", student("Cher", "", "", "10", "Female", "low"));
        put("Dan  Smith", student("Dan", "", "Smith", "9", "Male", "mod"));
        put("Eve  Ray", student("Eve", "", "Ray", "9", "Female", "Unknown"));
        put("Flo  Day", student("Flo", "", "Day", std::nullopt, "X", "low"));
    }
    // Exports are read back from its `files` by file name. As a member of the fixture it outlives
    // TearDown, so operations that are still finishing there find it installed.
    testsupport::Installed<testsupport::RecordingSaver> m_saver;
};

TEST_F(EmoStatsScreen, EmptyBoxShowsButtonsAndExportsHeadersOnly) {
    EmoWellbeingStats* page = open();
    EXPECT_EQ(page->title(), "Emotional Wellbeing Statistics");
    ASSERT_NE(button(page, "showLowBees"), nullptr);
    ASSERT_NE(button(page, "exportStats"), nullptr);
    EXPECT_TRUE(page->findChildren<QLabel*>("pieTitle").isEmpty());

    button(page, "exportStats")->click();
    EXPECT_EQ(waitForMessage({"Exported", "Export failed"}),
              "Exported emotional wellbeing stats.\n/downloads/emotional_wellbeing_stats.csv");
    // Rows are separated by line breaks, not ended by them, so a file with the header alone has no
    // break at all.
    EXPECT_EQ(m_saver.files["emotional_wellbeing_stats.csv"], "Year Group,Sex,Low,Mod,High");

    button(page, "showLowBees")->click();
    // The click has returned while the dialog is still open, so the test can go on to work in it
    // without a nested event loop.
    QDialog* dialog = page->lowBeesDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(listTexts(dialog).isEmpty());
    button(dialog, "exportLowBees")->click();
    // waitForMessage searches the whole history of the test. The prefix "Exported" alone would
    // find the statistics message from above again, so this one has to be narrower.
    EXPECT_EQ(waitForMessage({"Exported low", "Export failed"}),
              "Exported low BEES student list.\n/downloads/low_bees_students.csv");
    EXPECT_EQ(m_saver.files["low_bees_students.csv"], "Student Name,Year Group");
}

// Year groups in numeric order with "No year group" (absent and blank together) last,
// whatever order the box gives, and "9" and "Year 9" one "Year 9"; every year group says
// how many students it has (all of them), every pie how many it counts and its band
// counts: males, females and a third pie for any other or no sex. One legend names the
// colours. The export keeps its rows: the stored year groups, males and females only.
TEST_F(EmoStatsScreen, PiesPerYearGroupInYearOrderWithCountsAndALegend) {
    putSchool();
    put("Gus  Ode", student("Gus", "", "Ode", "", "Male", "high"));  // a blank year group
    put("Hal  Nix", student("Hal", "", "Nix", "Year 9", "Female", "high"));
    EmoWellbeingStats* page = open();
    // findChildren returns the labels in the order of the widget tree, so the lists below check
    // the sequence of the year groups and pies as well as their texts.
    const auto texts = [page](const char* objectName) {
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>(QString::fromLatin1(objectName)))
            out << l->text();
        return out;
    };
    // Year 9 joins Dan and Eve ("9") with Hal ("Year 9"); Eve is the one without a band. The last
    // group joins Flo, who has no year key, with Gus, whose year is blank.
    EXPECT_EQ(texts("yearTitle"),
              QStringList({"Year 7 · 2 students", "Year 9 · 3 students (1 without a BEES band)",
                           "Year 10 · 1 student", "No year group · 2 students"}));
    // Three pies for each of the four year groups. A title carries a number only if its pie counts
    // somebody: Year 9's females show 1 student, Hal, although Eve is in that year as well.
    EXPECT_EQ(texts("pieTitle"),
              QStringList({"Males · 1 student", "Females · 1 student", "Other or not stated",
                           "Males · 1 student", "Females · 1 student", "Other or not stated",
                           "Males", "Females · 1 student", "Other or not stated",
                           "Males · 1 student", "Females", "Other or not stated · 1 student"}));
    // Seven texts for twelve pies, since a pie that counts nobody has no line of band counts. The
    // five others are the ones found as missing data next.
    EXPECT_EQ(texts("pieCounts"),
              QStringList({"Low 1 · Moderate 0 · High 0", "Low 1 · Moderate 0 · High 0",
                           "Low 0 · Moderate 1 · High 0", "Low 0 · Moderate 0 · High 1",
                           "Low 1 · Moderate 0 · High 0", "Low 0 · Moderate 0 · High 1",
                           "Low 1 · Moderate 0 · High 0"}));
    QStringList missing;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (w->accessibleName().endsWith(": Missing data")) missing << w->accessibleName();
    }
    EXPECT_EQ(missing, QStringList({"Year 7 Other or not stated: Missing data",
                                    "Year 9 Other or not stated: Missing data",
                                    "Year 10 Males: Missing data",
                                    "Year 10 Other or not stated: Missing data",
                                    "No year group Females: Missing data"}));
    button(page, "exportStats")->click();
    ASSERT_EQ(waitForMessage({"Exported", "Export failed"}),
              "Exported emotional wellbeing stats.\n/downloads/emotional_wellbeing_stats.csv");
    // Four groups with three rows each. A pie without students still gets its row, with zeros,
    // where the screen says that data are missing.
    EXPECT_EQ(m_saver.files["emotional_wellbeing_stats.csv"],
              // Grouped, named and ordered as the pies: "9" and "Year 9" one group, blank and
              // "Unknown" one, and the third pie's row.
              "Year Group,Sex,Low,Mod,High\r\n"
              "Year 7,Male,1,0,0\r\nYear 7,Female,1,0,0\r\nYear 7,Other or not stated,0,0,0\r\n"
              "Year 9,Male,0,1,0\r\nYear 9,Female,0,0,1\r\nYear 9,Other or not stated,0,0,0\r\n"
              "Year 10,Male,0,0,0\r\nYear 10,Female,1,0,0\r\n"
              "Year 10,Other or not stated,0,0,0\r\n"
              "No year group,Male,0,0,1\r\nNo year group,Female,0,0,0\r\n"
              "No year group,Other or not stated,1,0,0");
    auto* legend = page->findChild<ui::ChartLegend*>("bandLegend");
    ASSERT_NE(legend, nullptr);
    ASSERT_EQ(legend->itemCount(), 3);
    QStringList legendTexts;
    for (int i = 0; i < legend->itemCount(); ++i) legendTexts << legend->item(i)->accessibleName();
    EXPECT_EQ(legendTexts, QStringList({"Low", "Moderate", "High"}));
    // A pie reads its sections out with their counts.
    const auto pies = page->findChildren<ui::ChartView*>();
    // The first pie is Year 7's males, which is Ben alone with a low score. Bands without students
    // are left out of the description.
    ASSERT_FALSE(pies.isEmpty());
    EXPECT_EQ(pies.front()->accessibleDescription(), "Low (1 student): 100%");
}

// Save as PNG draws every year group's heading and pies at twice the pixel density, laid
// out for a slide (never more than about twice as tall as wide), whatever the window; Copy
// puts the same picture on the clipboard with the counts as tab-separated text.
TEST_F(EmoStatsScreen, SaveAndCopyPictureFitsASlideWithTheLegendAndTheCounts) {
    putSchool();
    // putSchool() has no student with a high score, so without Gus the check for the third band
    // colour would fail.
    put("Gus  Ode", student("Gus", "", "Ode", "", "Male", "high"));  // the last pie, green
    for (const char* year : {"8", "11", "12"}) {                     // seven year groups in all
        // The year doubles as the surname to give each record its own key, such as "Kai  8".
        put((std::string("Kai  ") + year).c_str(), student("Kai", "", year, year, "Female", "mod"));
    }
    const QString file = "Emotional Wellbeing Statistics - All year groups.png";
    // value() gives an empty text for an index out of range, so this also holds before the first
    // message was asked for.
    const auto lastMessage = [this] { return messages().value(messages().size() - 1); };
    // Stays empty until the first window's picture is measured; the second window's picture is
    // then compared with it.
    QSize first;
    for (const QSize window : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(window.width());
        m_stack->resize(window);
        // The stack has to be shown, or isVisible() would be false for the buttons inside it.
        m_stack->show();
        EmoWellbeingStats* page = open();
        ASSERT_TRUE(waitLoaded(page));
        QPushButton* save = button(page, "SaveChart");
        QPushButton* copy = button(page, "CopyChart");
        ASSERT_NE(save, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(save->isVisible());
        // Emptied for each window, so that the picture read below is the one from this click and
        // not left over from the round before.
        m_saver.files.clear();
        save->click();
        // Checked without running the event loop: the file is saved and its message asked for
        // before click() returns.
        EXPECT_EQ(lastMessage(), "Saved the chart as " + file + " in Downloads.");
        QImage png;
        ASSERT_TRUE(png.loadFromData(m_saver.files[file], "PNG"));
        // A slide's shape, the same from any window.
        EXPECT_LE(png.height(), png.width() * 2.2);
        if (first.isEmpty()) first = png.size();
        EXPECT_EQ(png.size(), first);

        // Not blank: white paper, dark text, and each band's colour.
        const auto& bands = emo_stats::bandLooks();
        std::array<bool, 3> seen{};
        bool white = false;
        bool dark = false;
        // At twice the pixel density a step of two still meets each logical pixel once in either
        // direction, at a quarter of the work.
        for (int y = 0; y < png.height(); y += 2) {
            for (int x = 0; x < png.width(); x += 2) {
                // The alpha bits are set on both sides of the comparisons, so that only the colour
                // itself counts. The bands must match exactly; blended pixels at the edges simply
                // do not add to the result.
                const QRgb c = png.pixel(x, y) | 0xFF000000;
                white = white || c == 0xFFFFFFFF;
                dark = dark || qGray(c) < 60;
                for (std::size_t b = 0; b < bands.size(); ++b)
                    seen[b] = seen[b] || c == (bands[b].color | 0xFF000000);
            }
        }
        EXPECT_TRUE(white);
        EXPECT_TRUE(dark);
        EXPECT_EQ(seen, (std::array<bool, 3>{true, true, true}));

        copy->click();
        EXPECT_EQ(lastMessage(), "Copied the chart to the clipboard.");
        const QMimeData* copied = QApplication::clipboard()->mimeData();
        ASSERT_NE(copied, nullptr);
        EXPECT_EQ(qvariant_cast<QImage>(copied->imageData()).size(), png.size());
        const QStringList lines = copied->text().split(u'\n', Qt::SkipEmptyParts);
        // One heading line, then three lines for each of the seven year groups: 22 in all, so
        // index 21 is the last line.
        ASSERT_EQ(lines.size(), 1 + 7 * 3);
        EXPECT_EQ(lines[0], "Year group\tSex\tLow\tModerate\tHigh");
        EXPECT_EQ(lines[1], "Year 7\tMale\t1\t0\t0");
        EXPECT_EQ(lines[21], "No year group\tOther or not stated\t1\t0\t0");
        // Takes the page off again, so the next window size starts with a newly opened one.
        m_stack->pop();
    }
}

TEST_F(EmoStatsScreen, DialogSortsACopyAndTheExportKeepsLoadOrder) {
    putSchool();
    EmoWellbeingStats* page = open();
    button(page, "showLowBees")->click();
    QDialog* dialog = page->lowBeesDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), "Students with Low BEES Scores");
    auto* selector = dialog->findChild<QComboBox*>("sortSelector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->currentText(), "Year then Surname");
    // The opening order puts Ben before Anna although the box gives Anna first: both are in year
    // 7, and Adams sorts before Wit. Flo has no year and comes last.
    EXPECT_EQ(listTexts(dialog), QStringList({"Adams, Ben (Year 7)", "Wit, Anna de (Year 7)",
                                              "Cher (Year 10)", "Day, Flo (No year group)"}));
    // Changing the selector sorts the list again at once. A missing year counts as 9999, so
    // descending order starts with Flo.
    selector->setCurrentText("Year (descending)");
    EXPECT_EQ(listTexts(dialog).first(), "Day, Flo (No year group)");
    selector->setCurrentText("Surname (A → Z)");
    // Cher has a single name, which serves as her surname and sorts between Adams and Day.
    EXPECT_EQ(listTexts(dialog),
              QStringList({"Adams, Ben (Year 7)", "Cher (Year 10)", "Day, Flo (No year group)",
                           "Wit, Anna de (Year 7)"}));

    button(dialog, "exportLowBees")->click();
    EXPECT_EQ(waitForMessage({"Exported low", "Export failed"}),
              "Exported low BEES student list.\n/downloads/low_bees_students.csv");
    // The export leaves the dialog open, so several lists can be looked at or saved in one go.
    EXPECT_TRUE(dialog->isVisible());
    // The dialog is sorted by surname at this point, yet the file has Anna before Ben, as loaded.
    // Names are written first name first and the years as stored, "7" and not "Year 7", with
    // "Unknown" for a missing one.
    EXPECT_EQ(
        m_saver.files["low_bees_students.csv"],
        "Student Name,Year Group\r\nAnna de Wit,7\r\nBen Adams,7\r\nCher,10\r\nFlo Day,Unknown");

    button(page, "exportStats")->click();
    // The list's message is already in the history and starts with "Exported" too, so the prefix
    // names this export.
    EXPECT_EQ(waitForMessage({"Exported emotional", "Export failed"}),
              "Exported emotional wellbeing stats.\n/downloads/emotional_wellbeing_stats.csv");
    // Eve is Year 9's only female here and has no counted band, so her row is all zeros. Flo is
    // the 1 in the last row.
    EXPECT_EQ(m_saver.files["emotional_wellbeing_stats.csv"],
              "Year Group,Sex,Low,Mod,High\r\n"
              "Year 7,Male,1,0,0\r\nYear 7,Female,1,0,0\r\nYear 7,Other or not stated,0,0,0\r\n"
              "Year 9,Male,0,1,0\r\nYear 9,Female,0,0,0\r\nYear 9,Other or not stated,0,0,0\r\n"
              "Year 10,Male,0,0,0\r\nYear 10,Female,1,0,0\r\n"
              "Year 10,Other or not stated,0,0,0\r\n"
              "No year group,Male,0,0,0\r\nNo year group,Female,0,0,0\r\n"
              "No year group,Other or not stated,1,0,0");
}

// In an 800 x 600 window the dialog fits, and its list is one Tab stop: the arrow keys
// walk the cells, Tab goes on to Export.
TEST_F(EmoStatsScreen, TheLowBeesDialogFitsASmallWindowAndItsListIsOneTabStop) {
    putSchool();
    m_stack->resize(800, 600);
    m_stack->show();
    EmoWellbeingStats* page = open();
    button(page, "showLowBees")->click();
    QDialog* dialog = page->lowBeesDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), 800);
    EXPECT_LE(dialog->height(), 600);
    // Keyboard focus belongs to the active window; without this, focusWidget() below could not
    // report the dialog's button.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* list = dialog->findChild<QAbstractItemView*>("lowBeesList");
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->currentIndex(), list->model()->index(0, 1));
    // A table view with tab key navigation switched on would step to the next cell here. The
    // current cell must stay where it was, so that coming back to the list continues from there.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button(dialog, "exportLowBees"));
    EXPECT_EQ(list->currentIndex(), list->model()->index(0, 1));
}

TEST_F(EmoStatsScreen, ShortcutsCloseTheDialogAndOpenTheStudentsCharts) {
    putSchool();
    struct Case {
        const char* button;
        bool averaged;
    };
    // One round uses the mouse and the other the Return key, so both ways of triggering a cell are
    // covered as well as both target screens.
    for (const Case& c : {Case{"Averaged", true}, Case{"Monitoring", false}}) {
        SCOPED_TRACE(c.button);
        EmoWellbeingStats* page = open();
        button(page, "showLowBees")->click();
        // A guarded pointer, because closing the dialog may delete it; the check after the click
        // accepts a deleted dialog as well as a hidden one.
        QPointer<QDialog> dialog = page->lowBeesDialog();
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QAbstractItemView*>("lowBeesList");
        ASSERT_NE(list, nullptr);
        QModelIndex shortcut;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            for (int col = 0; col < list->model()->columnCount(); ++col) {
                const QModelIndex i = list->model()->index(r, col);
                // The shortcut is found by what a screen reader would say, the action and then the
                // student as listed, so the test does not depend on the column or on the row the
                // sort order gives.
                if (i.data(Qt::AccessibleTextRole) == QString(c.button) + ": Wit, Anna de (Year 7)")
                    shortcut = i;
            }
        }
        ASSERT_TRUE(shortcut.isValid());
        // Taken with the statistics screen already on the stack, so exactly one more page must
        // follow.
        const int depth = m_stack->depth();
        if (c.averaged) {
            clickCell(list, shortcut);
        } else {
            // From the keyboard.
            list->setFocus();
            list->setCurrentIndex(shortcut);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(list, &enter);
        }
        // Gives queued work time to run, so the dialog can close and the chart screen can be
        // pushed.
        settle(50);
        EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
        ASSERT_EQ(m_stack->depth(), depth + 1);
        if (c.averaged) {
            auto* top = qobject_cast<AveragedIndividualDataChartPageByName*>(m_stack->top());
            ASSERT_NE(top, nullptr);
            // The screen is handed the name with single blanks, while the record's key has two;
            // finding the record despite that is what the empty error text shows.
            EXPECT_EQ(top->name(), "Anna de Wit");
            EXPECT_EQ(top->errorText(), QString());  // it finds the record "Anna  de Wit"
        } else {
            auto* top = qobject_cast<MyDataPage*>(m_stack->top());
            ASSERT_NE(top, nullptr);
            EXPECT_EQ(top->name(), "Anna de Wit");
        }
        // The chart screen goes first, then the statistics screen under it, and the next round
        // starts from the same depth.
        m_stack->pop();
        m_stack->pop();
    }
}

TEST_F(EmoStatsScreen, ExportFailureAndLeftScreenMessages) {
    EmoWellbeingStats* page = open();
    m_saver.fail = true;
    button(page, "exportStats")->click();
    // The short prefix matches success and failure alike, so an export that wrongly succeeded
    // would show up at once as a different text instead of as a time-out.
    EXPECT_EQ(waitForMessage({"Export"}),
              "Export failed: Exception: The path was found null or empty");

    // The file is saved on the UI thread, like every export's: the saver is not
    // thread-safe. So the export ends before the user can leave the screen.
    m_saver.fail = false;
    QPointer<EmoWellbeingStats> again = open();
    button(again, "exportStats")->click();
    button(again, "showLowBees")->click();
    button(again->lowBeesDialog(), "exportLowBees")->click();
    // No event loop runs between the three clicks and these counts, so both files must have been
    // saved within the clicks themselves.
    EXPECT_EQ(m_saver.files.count("emotional_wellbeing_stats.csv"), 1u);
    EXPECT_EQ(m_saver.files.count("low_bees_students.csv"), 1u);
    EXPECT_EQ(m_saver.savesOffUiThread, 0);
    EXPECT_TRUE(messages().contains(
        "Exported emotional wellbeing stats.\n/downloads/emotional_wellbeing_stats.csv"));
}

TEST_F(EmoStatsScreen, ARecordThatIsNoMapShowsOnlyTheError) {
    // An integer in place of a record makes computeEmoStats throw. One such record is enough to
    // fail the whole load; the screen then keeps the error and builds neither pies nor buttons.
    put("A", store::Value(std::int64_t{1}));
    EmoWellbeingStats* page = open();
    EXPECT_FALSE(page->errorText().isEmpty());
    EXPECT_EQ(button(page, "exportStats"), nullptr);
}

}  // namespace
