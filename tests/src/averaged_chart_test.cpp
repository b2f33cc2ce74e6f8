// The averaged individual chart: finding the student's record by name, the BEES and
// measure bars with their stubs and tooltips, and the tap that opens the student's charts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <optional>

#include "charts/averaged_individual_data_chart_page_by_name.h"
#include "dataset_test_support.h"
#include "operations/app_store.h"
#include "screens/my_data_page.h"
#include "ui/chart_view.h"
#include "ui/page_stack.h"

namespace {

using Page = AveragedIndividualDataChartPageByName;

// The name parts are store values rather than strings so that a case can pass null for one. The
// marker goes under "School", which lets a test tell apart records whose names are alike.
store::Value person(store::Value first, store::Value middle, store::Value last, const char* marker,
                    store::Map extra = {}) {
    store::Map m{{store::Value("First Name"), std::move(first)},
                 {store::Value("Middle Name"), std::move(middle)},
                 {store::Value("Last Name"), std::move(last)},
                 {store::Value("School"), store::Value(marker)}};
    // The map was passed by value, so its entries can be moved out without touching the caller's
    // table of cases. They are appended, not merged: a key already set above would be there twice.
    for (auto& e : extra) m.push_back(std::move(e));
    return store::Value(std::move(m));
}

// The result of find is used without a check, so the record must have a "School" entry; person
// always adds one.
QString markerOf(const store::Value& record) {
    return QString::fromStdString(record.find("School")->asText());
}

TEST(AveragedChart, FindsTheRecordByNormalisedName) {
    const store::Value null(nullptr);
    // The list opens with a plain text, which the search has to pass over instead of stopping
    // there. The two Cara records become the same name once case and outer spaces are ignored, so
    // only their order decides between them.
    const std::vector<store::Value> values{
        store::Value("not a record"),
        person("Anna", "", "Smith", "anna"),
        person("  Ben ", null, "Adams  ", "ben"),
        person("Cara", "Mae", "Jones", "cara"),
        person("cara", " mae", "JONES", "cara again"),
        person("Dee\tAnn", "", "Lo", "dee"),
    };
    struct Case {
        QString name;
        const char* marker;  // nullptr: no record
    };
    const std::vector<Case> cases{
        {"Anna  Smith", "anna"},     // two spaces: no middle name
        {" anna   SMITH ", "anna"},  // case and spacing
        {"Ben Adams", "ben"},        // parts trimmed, null middle name
        {"Cara Mae Jones", "cara"},  // two records alike: the first
        {"dee ann lo", "dee"},       // white space inside a part
        {"Anna Smyth", nullptr},    {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        if (c.marker) {
            EXPECT_EQ(markerOf(Page::findRecord(values, c.name)), c.marker);
        } else {
            // The exception is caught by hand because its message matters too: the page shows this
            // same text when a name has no record. ADD_FAILURE covers the case where findRecord
            // returns normally.
            try {
                Page::findRecord(values, c.name);
                ADD_FAILURE() << "found a record";
            } catch (const store::Error& e) {
                EXPECT_STREQ(e.what(), "Bad state: No element");
            }
        }
    }
}

TEST(AveragedChart, BeesAverageFromTheCandidateKeys) {
    const store::Value null(nullptr);
    struct Case {
        const char* name;
        store::Map extra;
        double bees;
    };
    // The first candidate key that is present decides, even if its value is of no use. A null
    // under "BEES" gives -9 although "Wellbeing" holds 4.0, while a record without "BEES" moves on
    // to "Average BEES" and gives 1.25. Without any candidate key the result is -9 too, never the
    // value of some other measure.
    const std::vector<Case> cases{
        {"text with a leading space", {{store::Value("BEES"), store::Value(" 2.5")}}, 2.5},
        {"integer", {{store::Value("BEES"), store::Value(std::int64_t{-3})}}, -3},
        {"null under the first key",
         {{store::Value("BEES"), null}, {store::Value("Wellbeing"), store::Value(4.0)}},
         -9},
        {"unreadable text", {{store::Value("BEES"), store::Value("n/a")}}, -9},
        {"a later candidate",
         {{store::Value("Average BEES"), store::Value(1.25)},
          {store::Value("Wellbeing"), store::Value(4.0)}},
         1.25},
        {"no candidate: missing, not another measure",
         {{store::Value("Enjoy School"), store::Value(2.0)}},
         -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Page::extractBeesAvg(person("A", "", "B", "x", c.extra)), c.bees);
    }
}

TEST(AveragedChart, BeesBarAndTooltip) {
    struct Case {
        double bees;
        double toY;
        const char* value;
    };
    // Values of -9 or lower count as missing and get a stub that ends at -8.9, 0.1 above the base,
    // so there is still a bar to see and point at. The value -8.95 is real although it lies below
    // the top of the stub, so "Missing" has to be decided from the value and not from the drawn
    // height.
    const std::vector<Case> cases{
        {2.5, 2.5, "2.50"},      {-9, -8.9, "Missing"}, {-12, -8.9, "Missing"},
        {-8.95, -8.95, "-8.95"}, {0, 0, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bees);
        const ui::ChartDescription d = Page::beesChart("Anna  Smith", c.bees);
        // The sizes are asserted before indexing, since a failed EXPECT would go on and read past
        // the end of an empty vector.
        ASSERT_EQ(d.bars.groups.size(), 1u);
        ASSERT_EQ(d.bars.groups[0].rods.size(), 1u);
        const ui::ChartRod& rod = d.bars.groups[0].rods[0];
        // Bars rise from -9 and not from 0, so an average of 0 is drawn as a bar 9 units high.
        EXPECT_EQ(rod.fromY, -9);
        EXPECT_DOUBLE_EQ(rod.toY, c.toY);
        EXPECT_EQ(rod.width, 40);
        EXPECT_EQ(rod.color, QColor(0xFF2F6FB2));
        EXPECT_EQ(rod.tooltip, QString("BEES\n") + c.value);
        // The name under the bar is the one received, spaces and all.
        EXPECT_EQ(d.bottom.ticks, (std::vector<ui::ChartTick>{{0, "Anna  Smith"}}));
        EXPECT_EQ(d.minY, -9);
        EXPECT_EQ(d.maxY, 9);
        ASSERT_EQ(d.horizontalLines.size(), 1u);
        EXPECT_EQ(d.horizontalLines[0].label.text, "Follow-up threshold (-1)");
    }
}

TEST(AveragedChart, MeasureBarsStubAZeroButTellItsValue) {
    // Each entry tests one way of reading a value: a true zero, a number to round, null, text with
    // spaces, text that is no number, an integer and, for "Family", an absent key.
    const store::Value record =
        person("A", "", "B", "x",
               {{store::Value("Enjoy School"), store::Value(0.0)},
                {store::Value("Exercise"), store::Value(2.346)},
                {store::Value("Focus"), store::Value(nullptr)},
                {store::Value("Sleep"), store::Value(" 1.5 ")},
                {store::Value("Friends"), store::Value("N/A")},
                {store::Value("Students"), store::Value(std::int64_t{3})}});  // no "Family"
    const std::vector<double> values = Page::measureValues(record);
    // The result has a fixed place for each measure, so one that cannot be read becomes 0 instead
    // of being left out. Dropping the null under "Focus" would move 1.5 from "Sleep" to "Focus".
    EXPECT_EQ(values, (std::vector<double>{0, 2.346, 0, 1.5, 0, 3, 0}));
    const ui::ChartDescription d = Page::measuresChart(values);
    ASSERT_EQ(d.bars.groups.size(), 7u);
    const QStringList keys{"Enjoy School", "Exercise", "Focus", "Sleep",
                           "Friends",      "Students", "Family"};
    const QStringList shown{"0.00", "2.35", "0.00", "1.50", "0.00", "3.00", "0.00"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const ui::ChartBarGroup& g = d.bars.groups[static_cast<std::size_t>(i)];
        EXPECT_EQ(g.x, i);
        const ui::ChartRod& rod = g.rods.at(0);
        EXPECT_EQ(rod.fromY, 0);
        // A value of 0 is drawn 0.1 high so that the bar can be seen, while its tooltip below
        // still says 0.00. Rounding is for the text only: 2.346 keeps its height and reads "2.35".
        EXPECT_DOUBLE_EQ(rod.toY, values[static_cast<std::size_t>(i)] == 0
                                      ? 0.1
                                      : values[static_cast<std::size_t>(i)]);
        EXPECT_EQ(rod.width, 26);
        EXPECT_EQ(d.bottom.labelAt(i), keys.at(i));
        EXPECT_EQ(rod.tooltip, keys.at(i) + "\n" + shown.at(i));
    }
    EXPECT_EQ(d.bottom.ticks.size(), 7u);  // one per bar, none beyond
    EXPECT_EQ(d.left.labelAt(2), "Quite a bit");
    EXPECT_EQ(d.left.name, "Averaged Score");
}

// ---- the screen ------------------------------------------------------------------------

class AveragedChartScreen : public dataset_test::StoreTest {
protected:
    // Sends a press and a release to the middle of the widget. sendEvent delivers at once, so the
    // events can live on the stack and the handlers have run when this returns.
    static void click(QWidget* w) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        const QPointF global = w->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // On release the left button is named as the cause but is no longer among the buttons held
        // down, hence NoButton.
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
};

TEST_F(AveragedChartScreen, TappingTheBeesChartOpensTheStudentsCharts) {
    // The record is stored before the page is loaded, because the page looks it up while loading.
    // Its name has two spaces, as names without a middle part do.
    dynamicBox(boxes::kAveragedDataName)
        .put(store::Key::text("Anna  Smith"), person("Anna", "", "Smith", "x",
                                                     {{store::Value("BEES"), store::Value(-2.5)},
                                                      {store::Value("Sleep"), store::Value(2.0)}}));
    auto* page = new Page("Anna  Smith");
    pushLoaded(page);
    // The stack needs a real size and has to be shown before the chart heights and the middle of
    // the chart mean anything.
    m_stack->resize(1000, 900);
    m_stack->show();
    // The title shows the name with one space, but the name handed on to the next page, checked at
    // the end, keeps both.
    EXPECT_EQ(page->title(),
              QStringLiteral("Averaged Individual Data (by Name) \u2014 Anna Smith"));
    ASSERT_NE(page->beesChartView(), nullptr);
    ASSERT_NE(page->measuresChartView(), nullptr);
    EXPECT_EQ(page->beesChartView()->accessibleLines(), QStringList({"BEES, -2.50"}));
    EXPECT_EQ(page->measuresChartView()->accessibleLines().at(3), "Sleep, 2.00");
    // The upper chart takes 38 % of the window's height.
    EXPECT_NEAR(page->beesChartView()->height(), 0.38 * 900, 1.0);

    click(page->beesChartView());
    ASSERT_EQ(m_stack->depth(), 3);
    auto* charts = qobject_cast<MyDataPage*>(m_stack->top());
    // The cast gives null if the top page is of another class, so this also checks which page the
    // tap opened.
    ASSERT_NE(charts, nullptr);
    EXPECT_EQ(charts->name(), "Anna  Smith");
}

// Nothing is stored, so the lookup throws. The page has to turn that into an error text, end its
// loading state and create no chart view.
TEST_F(AveragedChartScreen, ANameWithoutARecordShowsTheError) {
    auto* page = new Page("Nobody Here");
    pushLoaded(page);
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->errorText(), "Bad state: No element");
    EXPECT_EQ(page->beesChartView(), nullptr);
}

}  // namespace
