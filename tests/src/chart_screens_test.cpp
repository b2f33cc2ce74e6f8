// What every chart screen shares: the keyboard walk through a chart, the axis that stays
// while the plot scrolls sideways, the student's name in the title bar, and the picture
// saved as PNG or copied, in a window as small as 800 x 600.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <set>

#include "charts/averaged_individual_data_chart_page_by_name.h"
#include "charts/chart_actions.h"
#include "charts/chart_aggregated_sleep.h"
#include "charts/chart_emo.h"
#include "charts/chart_sleep.h"
#include "dataset_test_support.h"
#include "screens/my_data_page.h"
#include "student_test_support.h"
#include "ui/chart_geometry.h"
#include "ui/chart_view.h"
#include "ui/page_stack.h"

namespace {

using student_test::dayTime;
using student_test::Row;

class ChartScreens : public dataset_test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_stack->resize(800, 600);
        m_stack->show();
        QApplication::setActiveWindow(m_stack.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_stack.get()));
    }
    template <class Screen>
    Screen* open(const QString& name) {
        auto* screen = new Screen(StudentIdentity::named(name));
        m_stack->push(screen);
        EXPECT_TRUE(waitFor([&] { return screen->hasLoaded(); }));
        return screen;
    }
    // `n` sittings of Ann Lee on days 0..n-1: a "Sleep" answer and a BEES score each.
    static void addSittings(int n) {
        static const char* answers[] = {"Not at all", "A little bit", "Quite a bit", "A lot"};
        std::vector<Row> rows;
        for (int day = 0; day < n; ++day) {
            rows.push_back({.answer = QString::fromUtf8(answers[day % 4]),
                            .bees = day % 19 - 9,
                            .time = dayTime(day)});
        }
        student_test::addRows(rows);
    }
    static QPushButton* button(QWidget* in, const char* objectName) {
        return in->findChild<QPushButton*>(QString::fromLatin1(objectName));
    }
    // Whether `w` lies wholly inside the window and is shown.
    bool fitsInWindow(const QWidget* w) const {
        const QRect inWindow(w->mapTo(m_stack.get(), QPoint(0, 0)), w->size());
        return w->isVisible() && m_stack->rect().contains(inWindow);
    }

    testsupport::Installed<testsupport::RecordingSaver> m_saver;
};

TEST_F(ChartScreens, TabReachesTheChartAndTheArrowsWalkItsBarsWithTheirTooltips) {
    addSittings(20);  // 20 bars: the plot scrolls in an 800 px window
    auto* screen = open<MyChartSleep>(QStringLiteral("Ann Lee"));
    screen->setSelectedRange(QStringLiteral("All Responses"));
    ui::ChartView* chart = screen->chartView();
    ASSERT_TRUE(chart->horizontalScrollBar()->isVisible());

    // Tab walks the screen's controls and reaches the chart.
    bool reached = false;
    for (int i = 0; i < 12 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_stack.get(),
                        Qt::Key_Tab);
        reached = QApplication::focusWidget() == chart;
    }
    ASSERT_TRUE(reached);

    // Right walks the bars in order, each showing the tooltip its accessible line reads,
    // and keeps the highlighted bar in view.
    const QStringList lines = chart->accessibleLines();
    ASSERT_EQ(lines.size(), 20);
    for (int i = 0; i < 20; ++i) {
        QTest::keyClick(chart, Qt::Key_Right);
        ASSERT_EQ(chart->highlightedItem(), (ui::ChartItem{i, 0}));
        EXPECT_EQ(chart->tooltipText().replace(u'\n', QStringLiteral(", ")), lines.at(i));
        const ui::ChartGeometry g = chart->currentGeometry();
        const QRectF rod = g.rodAt(i, 0)->rect.translated(-chart->scrollOffset(), 0);
        EXPECT_GE(rod.left(), g.plot.left()) << i;
        EXPECT_LE(rod.right(), chart->width()) << i;
        ASSERT_TRUE(g.tooltip.has_value());
        EXPECT_EQ(g.tooltip->text, chart->tooltipText());
    }
    EXPECT_GT(chart->scrollOffset(), 0);
    QTest::keyClick(chart, Qt::Key_Home);
    EXPECT_EQ(chart->highlightedItem(), (ui::ChartItem{0, 0}));
    EXPECT_EQ(chart->scrollOffset(), 0);
    QTest::keyClick(chart, Qt::Key_Left);  // stays on the first
    EXPECT_EQ(chart->highlightedItem(), (ui::ChartItem{0, 0}));
    EXPECT_EQ(chart->tooltipText(), QStringLiteral("Not at all\n1/1/2024"));
}

TEST_F(ChartScreens, TheArrowsWalkTheWellbeingPointsAndEnterOpensAStudentsAverages) {
    addSittings(3);
    auto* emo = open<MyEmoPage>(QStringLiteral("Ann Lee"));
    ui::ChartView* line = emo->chartView();
    line->setFocus();
    const QStringList expected{"BEES: -9\n1/1/2024", "BEES: -8\n2/1/2024", "BEES: -7\n3/1/2024"};
    QStringList shown;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(line, Qt::Key_Right);
        shown << line->tooltipText();
    }
    EXPECT_EQ(shown, expected);
    const int emoDepth = m_stack->depth();
    QTest::keyClick(line, Qt::Key_Escape);  // hides the tooltip first
    EXPECT_FALSE(line->highlightedItem().isValid());
    EXPECT_EQ(m_stack->depth(), emoDepth);
    QTest::keyClick(line, Qt::Key_Escape);  // then goes back
    EXPECT_EQ(m_stack->depth(), emoDepth - 1);

    dynamicBox(boxes::kAveragedDataName)
        .put(
            store::Key::text("Ann  Lee"),
            store::Value(store::Map{
                {"First Name", "Ann"}, {"Middle Name", ""}, {"Last Name", "Lee"}, {"BEES", -2.5}}));
    auto* averaged =
        pushLoaded(new AveragedIndividualDataChartPageByName(QStringLiteral("Ann  Lee")));
    ASSERT_NE(averaged->beesChartView(), nullptr);
    const int depth = m_stack->depth();
    averaged->beesChartView()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), averaged->beesChartView());
    QTest::keyClick(averaged->beesChartView(), Qt::Key_Right);
    EXPECT_EQ(averaged->beesChartView()->tooltipText(), QStringLiteral("BEES\n-2.50"));
    QTest::keyClick(averaged->beesChartView(), Qt::Key_Return);
    ASSERT_EQ(m_stack->depth(), depth + 1);
    auto* menu = qobject_cast<MyDataPage*>(m_stack->top());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name(), QStringLiteral("Ann  Lee"));
}

// Scrolled to the end, the left axis (labels and title) is drawn exactly as at the start;
// the plot has moved, and the threshold label stays inside the part in view.
TEST_F(ChartScreens, TheAxisAndTheThresholdLabelStayWhileThePlotScrolls) {
    addSittings(40);
    auto* screen = open<MyEmoPage>(QStringLiteral("Ann Lee"));
    screen->setSelectedRange(QStringLiteral("All Responses"));
    ui::ChartView* chart = screen->chartView();
    QScrollBar* bar = chart->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    const ui::ChartGeometry g = chart->currentGeometry();
    const int axisWidth = static_cast<int>(g.plot.left());
    const int plotHeight = static_cast<int>(g.bounds.height());

    bar->setValue(0);
    const QImage start = chart->grab().toImage();
    bar->setValue(bar->maximum());
    const QImage end = chart->grab().toImage();
    const qreal ratio = start.devicePixelRatio();
    const QRect axis(0, 0, static_cast<int>(axisWidth * ratio),
                     static_cast<int>(plotHeight * ratio));
    const QRect plot(static_cast<int>((axisWidth + 2) * ratio), 0,
                     static_cast<int>((chart->width() - axisWidth - 2) * ratio),
                     static_cast<int>(plotHeight * ratio));
    EXPECT_EQ(start.copy(axis), end.copy(axis));
    EXPECT_NE(start.copy(plot), end.copy(plot));

    // The label keeps its place at the right end of the plot in view, on a plate.
    const ui::ChartTextItem* label = g.textItem(QStringLiteral("Follow-up threshold (-1)"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role, ui::ChartTextRole::LineLabel);
    ASSERT_TRUE(label->plate.has_value());
    EXPECT_TRUE(label->plate->contains(label->rect));
    EXPECT_EQ(label->plateColor.alpha(), 230);
    const double inView = label->rect.right() + (chart->width() - g.bounds.width());
    EXPECT_LE(inView, chart->width());
    EXPECT_GT(inView, chart->width() - 40);
}

// The saved picture: the chart at twice the screen's pixel density, the whole chart (also
// the part scrolled out of view), with the title and the student's name above it.
// A very long name stays whole in the title bar of a student's charts at 800 x 600: the
// measure's name on the first line, the student's on the lines under it, each line within
// the title's width; the chart's controls still fit the window.
TEST_F(ChartScreens, AVeryLongNameIsShownWholeInTheTitle) {
    const QString first = QStringLiteral("Maximiliana Alexandrina");
    const QString last = QStringLiteral(
        "Konstantinopoulou-Wolfeschlegelsteinhausen van der Berg-Montgomery "
        "Featherstonehaugh-Cholmondeley Fitzwilliam");
    const QString name = first + u' ' + last;
    student_test::addRows({{.first = first, .last = last, .bees = 2, .time = dayTime(0)}});
    const std::function<StudentChartPage*()> screens[] = {
        [&] { return open<MyChartSleep>(name); },
        [&] { return open<MyEmoPage>(name); },
    };
    for (const auto& openScreen : screens) {
        StudentChartPage* screen = openScreen();
        SCOPED_TRACE(screen->title().toStdString());
        ASSERT_EQ(screen->responses().size(), 1u);
        auto* label = screen->findChild<QLabel*>(QStringLiteral("TitleBarTitle"));
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(waitFor([&] { return label->text().contains(u'\n'); }));
        const QStringList lines = label->text().split(u'\n');
        ASSERT_GE(lines.size(), 3);  // the name needs two lines here
        EXPECT_EQ(lines.mid(1).join(u' '), name);
        for (const QString& line : lines)
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width())
                << line.toStdString();
        EXPECT_GE(label->height(), label->sizeHint().height());
        EXPECT_TRUE(fitsInWindow(label));
        EXPECT_TRUE(fitsInWindow(screen->rangeSelector()));
        EXPECT_TRUE(fitsInWindow(button(screen, "SaveChart")));
        m_stack->pop();
    }
}

TEST_F(ChartScreens, SaveAsPngWritesTheWholeChartAtTwiceTheDensityAndCopyPutsItOnTheClipboard) {
    addSittings(20);
    auto* screen = open<MyChartSleep>(QStringLiteral("  Ann   Lee "));
    screen->setSelectedRange(QStringLiteral("All Responses"));
    EXPECT_EQ(screen->title(), QStringLiteral("Sleep \u2014 Ann Lee"));
    ui::ChartView* chart = screen->chartView();
    ASSERT_GT(chart->fullSize().width(), chart->width());  // scrolls in the window

    QPushButton* save = button(screen, "SaveChart");
    QPushButton* copy = button(screen, "CopyChart");
    ASSERT_NE(save, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(fitsInWindow(save));
    EXPECT_TRUE(fitsInWindow(copy));
    EXPECT_TRUE(fitsInWindow(screen->rangeSelector()));
    save->click();
    EXPECT_EQ(messages().value(0),
              QStringLiteral("Saved the chart as Sleep - Ann Lee.png in Downloads."));
    ASSERT_EQ(m_saver.files.count(QStringLiteral("Sleep - Ann Lee.png")), 1u);
    EXPECT_EQ(m_saver.lastMimeType, QStringLiteral("image/png"));
    QImage png;
    ASSERT_TRUE(png.loadFromData(m_saver.files[QStringLiteral("Sleep - Ann Lee.png")], "PNG"));
    const QSize full = chart->fullSize();
    const qreal density = 2 * screen->devicePixelRatioF();
    // The chart, its margins and the two heading lines.
    EXPECT_GE(png.width(), full.width() * density);
    EXPECT_LE(png.width(), (full.width() + 100) * density);
    EXPECT_GE(png.height(), (full.height() + 40) * density);
    EXPECT_LE(png.height(), (full.height() + 200) * density);

    // Not blank: white paper, black text, and the bars' blue down to the last bar.
    std::set<QRgb> colours;
    int blueRight = 0;
    for (int y = 0; y < png.height(); y += 2) {
        for (int x = 0; x < png.width(); x += 2) {
            const QRgb c = png.pixel(x, y) | 0xFF000000;
            colours.insert(c);
            if (c == 0xFF2F6FB2) blueRight = std::max(blueRight, x);
        }
    }
    EXPECT_GT(colours.size(), 20u);
    EXPECT_TRUE(colours.count(0xFFFFFFFF));
    EXPECT_GT(blueRight, png.width() * 0.9);  // the last bar, scrolled out of view, is there

    copy->click();
    EXPECT_EQ(messages().value(1), QStringLiteral("Copied the chart to the clipboard."));
    EXPECT_EQ(QApplication::clipboard()->image().size(), png.size());
    // Beside the picture, the chart's numbers: a table when pasted into a spreadsheet.
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasImage());
    const QStringList lines = copied->text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], QStringLiteral("Date\tAnswer\tScore"));
    for (const QString& line : lines.mid(1)) EXPECT_EQ(line.count(u'\t'), 2) << line.toStdString();

    m_saver.fail = true;
    save->click();
    EXPECT_EQ(
        messages().value(2),
        QStringLiteral("Could not save the chart: Exception: The path was found null or empty"));
}

TEST_F(ChartScreens, EveryKindOfChartScreenSavesItsPicture) {
    addSittings(3);
    dynamicBox(boxes::kAveragedDataName)
        .put(store::Key::text("Ann  Lee"),
             store::Value(
                 store::Map{{"First Name", "Ann"}, {"Middle Name", ""}, {"Last Name", "Lee"}}));
    dynamicBox(boxes::kAggregatedDataName)
        .put(store::Key::text("7"),
             store::Value(
                 store::Map{{"Year_Group", "7"}, {"Sleep_Male", 2.0}, {"Sleep_Female", 1.0}}));
    const struct {
        std::function<ui::Page*()> open;
        const char* file;
    } cases[] = {
        {[this] { return open<MyEmoPage>(QStringLiteral("Ann Lee")); },
         "Emotional Wellbeing - Ann Lee.png"},
        {[] { return new AveragedIndividualDataChartPageByName(QStringLiteral("Ann  Lee")); },
         "Averaged Individual Data (by Name) - Ann Lee.png"},
        {[] { return new ChartAggregatedSleep; }, "Aggregated Sleep Data - All year groups.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ui::Page* page = c.open();
        if (m_stack->top() != page) m_stack->push(page);
        ASSERT_TRUE(waitLoaded(page));
        QPushButton* save = button(page, "SaveChart");
        ASSERT_NE(save, nullptr);
        save->click();
        QImage png;
        ASSERT_TRUE(png.loadFromData(m_saver.files[QString::fromUtf8(c.file)], "PNG"));
        EXPECT_GT(png.width(), 400);
        m_stack->pop();
    }
}

TEST(ChartPictureName, FileNamesHoldNoFolderOrForbiddenCharacter) {
    const struct {
        const char* title;
        const char* subtitle;
        const char* name;
    } cases[] = {
        {"Sleep", "Anna Smith", "Sleep - Anna Smith"},
        {"Sleep", "", "Sleep"},
        {"Sleep", "  Zoë   García ", "Sleep - Zoë García"},
        {"Sleep", "../../etc/passwd", "Sleep - .._.._etc_passwd"},
        {"Sleep", "a\\b:c*d?e\"f<g>h|i", "Sleep - a_b_c_d_e_f_g_h_i"},
        {"", "...", "chart"},
        {"", ".hidden.", "hidden"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chart_actions::fileBaseName(
                      {QString::fromUtf8(c.title), QString::fromUtf8(c.subtitle), {}}),
                  QString::fromUtf8(c.name))
            << c.subtitle;
    }
}

}  // namespace
