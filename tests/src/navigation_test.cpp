/*
 * Drives the real main window through its page stack and checks that buttons, the back arrow, the
 * home icon and the keyboard lead to the expected screens. The fixture gives each test a store in
 * a temporary directory and a shown, active window; the helpers below find controls by their
 * visible text or accessible name. Some tests build pages on their own to check buttons, titles
 * and labels, others push them on the stack and follow its depth and top page. Removed pages may
 * be deleted late, so tests flush deferred deletions before they go on or check that a page is
 * gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/app_startup.h"
#include "charts/my_chart_measure.h"
#include "operations/app_store.h"
#include "screens/aggregated_data_page.h"
#include "screens/average_by_name_page.h"
#include "screens/data_visualization_page.h"
#include "screens/home_page.h"
#include "screens/my_data_page.h"
#include "student_test_support.h"
#include "support/dialog_doubles.h"
#include "ui/page_stack.h"

namespace {

// processEvents() alone does not deliver deferred deletions here, so they are sent explicitly
// first; the null receiver means those of every object. Without this, pages dropped with
// deleteLater() would outlive the step that removed them.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Texts come in the order of the object tree, not by position on screen, so a page has to create
// its buttons in the order it shows them. Tool buttons such as the back arrow and the home icon
// are no QPushButton and stay out of the list.
QStringList buttonTexts(const QWidget* page) {
    QStringList texts;
    for (QPushButton* b : page->findChildren<QPushButton*>()) texts << b->text();
    return texts;
}

// The whole text must match, so "Emotional Wellbeing" does not find "Emotional Wellbeing
// Statistics". The result is null when no button has the text.
QPushButton* button(const QWidget* page, const QString& text) {
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// The icon is recognised by its accessible name, so changing that name breaks this lookup as well
// as what screen readers say. Null means the page has no home icon.
QToolButton* homeIcon(const QWidget* page) {
    for (QToolButton* b : page->findChildren<QToolButton*>())
        if (b->accessibleName() == "Home") return b;
    return nullptr;
}

class NavigationTest : public ::testing::Test {
protected:
    // Stores left open by an earlier test are closed first, so this one starts on its own
    // directory. An empty result from openStore() counts as success. The window must be active
    // because the keyboard tests depend on QApplication::focusWidget(), which is null while no
    // window of the program has the focus.
    void SetUp() override {
        appStore().closeAll();
        ASSERT_FALSE(openStore(m_dir.path()).has_value());
        m_window = std::make_unique<MyApp>();
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }
    // The window goes first, then pages still waiting for deletion, and the stores last, so that
    // no page is left when the stores close.
    void TearDown() override {
        m_window.reset();
        flushDeletes();
        appStore().closeAll();
    }

    ui::PageStack* stack() const { return m_window->pageStack(); }

    // Opens `page` on top of a fresh home screen.
    void startAt(ui::Page* page) {
        stack()->returnHome(new HomePage);
        if (page) stack()->push(page);
    }

    // Declared before the window so that the directory is removed after it: members are destroyed
    // in reverse order.
    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_window;
};

TEST_F(NavigationTest, HubsShowTheirButtonsInOrder) {
    struct Case {
        const char* name;
        // A factory rather than a finished page, so each page is built inside its own trace and
        // freed before the next one is made.
        std::function<ui::Page*()> make;
        QStringList buttons;
        bool homeIcon;
    };
    const Case cases[] = {
        {"home", [] { return new HomePage; }, {"Data Management", "Data Visualization"}, false},
        {"visualisation",
         [] { return new DataVisualizationPage; },
         {"Emotional Wellbeing Statistics", "Changes Since Last Survey", "Aggregated Data",
          "Averaged Individual Data", "Individual Data"},
         true},
        {"averaged",
         [] { return new AverageByNamePage; },
         {"Create Averaged Data (by Name)", "Export Averaged Data (by Name)",
          "Show Averaged Data (by name)", "Create Aggregated Data (by year & sex)",
          "Export Aggregated Data (by year & sex)", "Show Aggregated Data (by year & sex)"},
         true},
        {"aggregated",
         [] { return new AggregatedDataPage; },
         {"Emotional Wellbeing", "School Enjoyment", "Exercise", "Focus", "Sleep",
          "Getting Along With Friends", "Getting Along With Students", "Getting Along With Family"},
         false},
        {"student",
         [] { return new MyDataPage("Ann Lee"); },
         {"Save Report as PDF", "Print Report\u2026", "Emotional Wellbeing", "School Enjoyment",
          "Exercise", "Focus", "Sleep", "Getting Along With Friends", "Getting Along With Students",
          "Getting Along With Family", "Delete This Student's Data\u2026"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ui::Page> page(c.make());
        EXPECT_EQ(buttonTexts(page.get()), c.buttons);
        EXPECT_EQ(homeIcon(page.get()) != nullptr, c.homeIcon);
        // Every control carries its label for screen readers.
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            EXPECT_FALSE(b->accessibleName().isEmpty());
            // Only push buttons must repeat their visible text as the accessible name; for tool
            // buttons any name that is not empty will do.
            if (qobject_cast<QPushButton*>(b)) {
                EXPECT_EQ(b->accessibleName(), b->text());
            }
        }
    }
    EXPECT_EQ(DataVisualizationPage().title(), "Data Visualization");
    EXPECT_EQ(AverageByNamePage().title(), "Average (by Name)");
    EXPECT_EQ(AggregatedDataPage().title(), "Aggregated Data");
    EXPECT_EQ(MyDataPage("x").title(), "Individual Data");
}

TEST_F(NavigationTest, EveryButtonOpensItsScreen) {
    struct Case {
        // An empty function tests as false, which makes startAt() leave the home screen alone on
        // the stack.
        std::function<ui::Page*()> start;  // null: the home screen
        QStringList clicks;
        const char* title;
        bool carriesName = false;  // a student's chart, opened with the menu's name
    };
    const auto hub = [] { return new AverageByNamePage; };
    const QString name = "  Ann   Lee ";  // handed on exactly, spaces and all
    const auto student = [name] { return new MyDataPage(name); };
    // The title belongs to the screen reached by the last click. Both individual data entries end
    // on "Select a Name", so the title does not tell these two apart.
    const Case cases[] = {
        {nullptr, {"Data Management"}, "Data Management"},
        {nullptr, {"Data Visualization"}, "Data Visualization"},
        {nullptr,
         {"Data Visualization", "Emotional Wellbeing Statistics"},
         "Emotional Wellbeing Statistics"},
        {nullptr, {"Data Visualization", "Changes Since Last Survey"}, "Changes Since Last Survey"},
        {nullptr, {"Data Visualization", "Averaged Individual Data"}, "Select a Name"},
        {nullptr, {"Data Visualization", "Individual Data"}, "Select a Name"},
        {nullptr, {"Data Visualization", "Aggregated Data"}, "Aggregated Data"},
        {nullptr,
         {"Data Visualization", "Aggregated Data", "Emotional Wellbeing"},
         "Aggregated BEES Data"},
        {nullptr,
         {"Data Visualization", "Aggregated Data", "School Enjoyment"},
         "Aggregated School Enjoyment Data"},
        {nullptr,
         {"Data Visualization", "Aggregated Data", "Exercise"},
         "Aggregated Exercise Data"},
        {nullptr, {"Data Visualization", "Aggregated Data", "Focus"}, "Aggregated Focus Data"},
        {nullptr, {"Data Visualization", "Aggregated Data", "Sleep"}, "Aggregated Sleep Data"},
        {nullptr,
         {"Data Visualization", "Aggregated Data", "Getting Along With Friends"},
         "Aggregated Friends Data"},
        {nullptr,
         {"Data Visualization", "Aggregated Data", "Getting Along With Students"},
         "Aggregated Students Data"},
        {nullptr,
         {"Data Visualization", "Aggregated Data", "Getting Along With Family"},
         "Aggregated Family Data"},
        {hub, {"Show Averaged Data (by name)"}, "Averaged Data"},
        {hub, {"Show Aggregated Data (by year & sex)"}, "Aggregated Data (by year & sex)"},
        {student, {"Emotional Wellbeing"}, "Emotional Wellbeing", true},
        {student, {"School Enjoyment"}, "School Enjoyment", true},
        {student, {"Exercise"}, "Exercise", true},
        {student, {"Focus"}, "Focus", true},
        {student, {"Sleep"}, "Sleep", true},
        {student, {"Getting Along With Friends"}, "Getting Along With Friends", true},
        {student, {"Getting Along With Students"}, "Getting Along With Students", true},
        {student, {"Getting Along With Family"}, "Getting Along With Family", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        startAt(c.start ? c.start() : nullptr);
        int depth = stack()->depth();
        // Each click must add exactly one page. For "Data Visualization", "Aggregated Data",
        // "Sleep" the depth goes from 1 to 2, 3 and 4, and the back arrow must then uncover the
        // page at index 2. Buttons are looked up on the top page only, so one on a covered page
        // cannot match.
        for (const QString& text : c.clicks) {
            QPushButton* b = button(stack()->top(), text);
            ASSERT_NE(b, nullptr) << text.toStdString();
            b->click();
            ASSERT_EQ(stack()->depth(), ++depth) << text.toStdString();
            EXPECT_TRUE(stack()->top()->isBackVisible());
        }
        // A student's chart names the student in its title bar.
        EXPECT_EQ(stack()->top()->title(),
                  c.carriesName ? QString::fromUtf8(c.title) + QStringLiteral(" \u2014 Ann Lee")
                                : QString::fromUtf8(c.title));
        // The title shows the name with its spaces tidied to "Ann Lee", while name() must still
        // return the untouched string.
        if (c.carriesName) {
            auto* chart = qobject_cast<StudentChartPage*>(stack()->top());
            ASSERT_NE(chart, nullptr);
            EXPECT_EQ(chart->name(), name);
        }
        // The back arrow returns to the screen that opened it.
        ui::Page* below = stack()->at(depth - 2);
        stack()->top()->findChild<QToolButton*>("BackButton")->click();
        EXPECT_EQ(stack()->top(), below);
        // Removes the page just left before the next case builds its own stack.
        flushDeletes();
    }
}

TEST_F(NavigationTest, HomeIconLeavesHomeAlone) {
    for (auto make : {std::function<ui::Page*()>([] { return new DataVisualizationPage; }),
                      std::function<ui::Page*()>([] { return new AverageByNamePage; })}) {
        startAt(new DataVisualizationPage);
        stack()->push(new AggregatedDataPage);
        stack()->push(make());
        // A QPointer turns null when its object is destroyed, which lets the end of the loop see
        // that all four old pages, the old home screen included, are gone.
        QList<QPointer<ui::Page>> before;
        for (int i = 0; i < stack()->depth(); ++i) before << stack()->at(i);

        homeIcon(stack()->top())->click();
        ASSERT_EQ(stack()->depth(), 1);
        ui::Page* home = stack()->top();
        EXPECT_NE(qobject_cast<HomePage*>(home), nullptr);
        EXPECT_FALSE(home->isBackVisible());
        // Going home puts up a new HomePage; it does not uncover the one at the bottom.
        EXPECT_FALSE(before.contains(home));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // no way back
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        EXPECT_EQ(stack()->depth(), 1);
        EXPECT_EQ(stack()->top(), home);
        // Has to come before the null checks, since pages may still be waiting for their deferred
        // deletion.
        flushDeletes();
        for (const QPointer<ui::Page>& p : before) EXPECT_TRUE(p.isNull());
    }
}

// The operation buttons start their operations with this screen as the context; the
// screen stays where it is.
TEST_F(NavigationTest, DatasetButtonsStartTheirOperations) {
    testsupport::Installed<testsupport::RecordingSaver> saver;
    // The default row and Bo's row differ in name and year group, so averaging by name and
    // aggregating by year and sex each give two rows.
    student_test::addRows({{}, {.first = "Bo", .yearGroup = QString("8")}});
    startAt(new AverageByNamePage);
    ui::Page* hub = stack()->top();
    const auto press = [&](const char* label) { button(hub, label)->click(); };

    press("Create Averaged Data (by Name)");
    // The operations finish later than the click, so the test waits for their results. The exports
    // below start only when both boxes hold their rows.
    EXPECT_TRUE(waitFor([] { return dynamicBox(boxes::kAveragedDataName).length() == 2; }));
    press("Create Aggregated Data (by year & sex)");
    EXPECT_TRUE(waitFor([] { return dynamicBox(boxes::kAggregatedDataName).length() == 2; }));
    press("Export Averaged Data (by Name)");
    press("Export Aggregated Data (by year & sex)");
    EXPECT_TRUE(waitFor([&] { return saver.files.size() == 2; }));
    QStringList names;
    for (const auto& [name, bytes] : saver.files) names << name;  // in order of names
    EXPECT_EQ(names, QStringList({"aggregated_data_by_name.csv", "averaged_data_by_name.csv"}));
    EXPECT_EQ(stack()->top(), hub);
}

TEST_F(NavigationTest, StudentNameIsShownExactly) {
    const QString name = "  Ann   Lee ";
    MyDataPage page(name);
    EXPECT_EQ(page.name(), name);
    QLabel* heading = page.findChild<QLabel*>("StudentName");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text(), "Data for " + name);

    // Imported names are text, never markup.
    MyDataPage marked("<img src=\"x.png\"><b>Ann</b>");
    QLabel* shown = marked.findChild<QLabel*>("StudentName");
    // A QLabel guesses the format by default and would render such a name as rich text.
    EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown->text(), "Data for <img src=\"x.png\"><b>Ann</b>");
}

TEST_F(NavigationTest, KeyboardWalksDownTheScreenAndBack) {
    ui::Page* home = stack()->top();
    QPushButton* management = button(home, "Data Management");
    QPushButton* visualization = button(home, "Data Visualization");
    ASSERT_TRUE(management->hasFocus());
    QTest::keyClick(management, Qt::Key_Tab);
    ASSERT_TRUE(visualization->hasFocus());
    // Nothing unseen takes the focus: the next Tab comes round to the first button.
    QTest::keyClick(visualization, Qt::Key_Tab);
    // On failure the message names the class of the widget that took the focus instead.
    EXPECT_TRUE(management->hasFocus()) << QApplication::focusWidget()->metaObject()->className();
    QTest::keyClick(management, Qt::Key_Tab);
    ASSERT_TRUE(visualization->hasFocus());
    QTest::keyClick(visualization, Qt::Key_Return);
    ASSERT_EQ(stack()->top()->title(), "Data Visualization");

    // Top to bottom: the five buttons, then the home icon.
    QStringList order;
    // The name is read before each Tab, so the page must focus its first button by itself when it
    // opens.
    for (int i = 0; i < 6; ++i) {
        order << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(order, QStringList({"Emotional Wellbeing Statistics", "Changes Since Last Survey",
                                  "Aggregated Data", "Averaged Individual Data", "Individual Data",
                                  "Home"}));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(stack()->top(), home);
    // Going back must restore the focus to the button that opened the page, not to the first one.
    EXPECT_TRUE(visualization->hasFocus());
}

TEST_F(NavigationTest, SmallWindowScrolls) {
    m_window->resize(420, 360);
    QCoreApplication::processEvents();
    auto* scroll = stack()->top()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A maximum above zero means the content is taller than the view and can be scrolled. The
    // events processed above let the layout catch up with the new size first.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    // A wider minimum would keep the window from really shrinking to 420.
    EXPECT_LE(m_window->minimumSizeHint().width(), 420);
}

}  // namespace
