// The per-student BEES chart: one point per occasion, the range, the threshold line and
// the tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include "chart_emo.h"
#include "dataset_test_support.h"
#include "student_test_support.h"
#include "ui/chart_geometry.h"
#include "ui/chart_view.h"

namespace {

using student_test::dayTime;
using student_test::Row;

class MyEmoPageTest : public dataset_test::StoreTest {
protected:
    MyEmoPage* open(const QString& name) {
        auto* screen = new MyEmoPage(name);
        m_stack->push(screen);
        EXPECT_TRUE(student_test::waitUntil([&] { return screen->hasLoaded(); }));
        return screen;
    }
    static std::vector<QPointF> points(const MyEmoPage* s) {
        const auto& lines = s->chartView()->description().lines;
        return lines.empty() ? std::vector<QPointF>{} : lines.front().points;
    }
    // Occasions on days 0..n-1 with the score 10*day mod 19 - 9; every occasion has three
    // rows in the same second (the score repeated on each, one row without it).
    static void addOccasions(int n) {
        std::vector<Row> rows;
        for (int day = 0; day < n; ++day) {
            const std::int64_t score = (day * 10) % 19 - 9;
            rows.push_back({.question = QStringLiteral("1"), .bees = score, .time = dayTime(day)});
            rows.push_back(
                {.question = QStringLiteral("7"), .bees = score, .time = dayTime(day, 0, 300)});
            rows.push_back({.question = QStringLiteral("8"), .time = dayTime(day, 0, 600)});
        }
        student_test::addRows(rows);
    }
    static double scoreOfDay(int day) { return (day * 10) % 19 - 9; }
};

TEST_F(MyEmoPageTest, OnePointPerOccasionForTheSelectedRange) {
    addOccasions(10);
    MyEmoPage* screen = open(QStringLiteral("Ann Lee"));
    EXPECT_EQ(screen->title(), QStringLiteral("Emotional Wellbeing"));
    EXPECT_EQ(screen->responses().size(), 20u);  // the rows that carry a score

    // "Last 7 Responses": occasions 4..10 as x 1..7.
    std::vector<QPointF> expected;
    for (int i = 0; i < 7; ++i) expected.emplace_back(i + 1, scoreOfDay(i + 3));
    EXPECT_EQ(points(screen), expected);
    const auto& d = screen->chartView()->description();
    EXPECT_DOUBLE_EQ(d.minX, 1);
    EXPECT_DOUBLE_EQ(d.maxX, 7);
    EXPECT_EQ(d.bottom.label(1), QStringLiteral("4/1/2024"));
    EXPECT_EQ(d.bottom.label(7), QStringLiteral("10/1/2024"));
    EXPECT_EQ(d.bottom.label(1.5), QString());
    EXPECT_EQ(d.bottom.label(8), QString());
    EXPECT_DOUBLE_EQ(d.bottom.labelAngle, -0.7853975);

    screen->rangeSelector()->setCurrentText(QStringLiteral("All Responses"));
    ASSERT_EQ(points(screen).size(), 10u);
    EXPECT_EQ(points(screen).front(), QPointF(1, scoreOfDay(0)));
    EXPECT_DOUBLE_EQ(screen->chartView()->description().maxX, 10);
}

TEST_F(MyEmoPageTest, LastFourteenShowsAllOfFourteenOccasions) {
    addOccasions(15);
    MyEmoPage* screen = open(QStringLiteral("ann lee"));
    screen->setSelectedRange(QStringLiteral("Last 14 Responses"));
    EXPECT_EQ(screen->rangeSelector()->currentText(), QStringLiteral("Last 14 Responses"));
    ASSERT_EQ(points(screen).size(), 14u);
    EXPECT_EQ(points(screen).front(), QPointF(1, scoreOfDay(1)));

    // Fourteen occasions of themselves: all of them.
    const auto all = MyEmoPage::getEmotionalWellbeingData(
        {screen->responses().begin() + 2, screen->responses().end()},
        QStringLiteral("Last 14 Responses"));
    EXPECT_EQ(all.size(), 14u);
}

TEST_F(MyEmoPageTest, MatchesTheNameAcrossCaseSpacingAndYearGroups) {
    student_test::addRows({
        {.first = QStringLiteral("Anna"),
         .last = QStringLiteral("Smith"),
         .bees = 2,
         .yearGroup = QStringLiteral("7"),
         .time = dayTime(0)},
        {.first = QStringLiteral(" anna"),
         .middle = QStringLiteral(" "),
         .last = QStringLiteral("SMITH"),
         .bees = 3,
         .yearGroup = QStringLiteral("8"),
         .time = dayTime(1)},
        {.first = QStringLiteral("Anna"),
         .last = QStringLiteral("Smithers"),
         .bees = 5,
         .time = dayTime(2)},
    });
    for (const QString& name : {QStringLiteral("Anna Smith"), QStringLiteral("  ANNA   smith")})
        EXPECT_EQ(points(open(name)), (std::vector<QPointF>{{1, 2}, {2, 3}})) << name.toStdString();
}

TEST_F(MyEmoPageTest, WithoutScoresTheChartIsEmptyFromOneToOne) {
    student_test::addRows({{.question = QStringLiteral("7"), .time = dayTime(0)}});
    MyEmoPage* screen = open(QStringLiteral("Ann Lee"));
    const auto& d = screen->chartView()->description();
    EXPECT_TRUE(points(screen).empty());
    EXPECT_DOUBLE_EQ(d.minX, 1);
    EXPECT_DOUBLE_EQ(d.maxX, 1);
    EXPECT_DOUBLE_EQ(d.minY, -9);
    EXPECT_DOUBLE_EQ(d.maxY, 9);
    ASSERT_EQ(d.horizontalLines.size(), 1u);
    EXPECT_EQ(d.horizontalLines[0].label.text, QStringLiteral("Follow-up threshold (-1)"));
    EXPECT_EQ(d.left.name, QStringLiteral("Emotional wellbeing (BEES score)"));
    EXPECT_EQ(d.left.nameStyle.weight, QFont::Bold);
}

TEST_F(MyEmoPageTest, LineThresholdAndAxisLook) {
    const auto d = MyEmoPage::describeChart({});
    ASSERT_EQ(d.lines.size(), 1u);
    EXPECT_EQ(d.kind, ui::ChartKind::Line);
    EXPECT_EQ(d.lines[0].color, QColor(0xFF2F6FB2));
    EXPECT_DOUBLE_EQ(d.lines[0].width, 3);
    EXPECT_TRUE(d.lines[0].curved);
    EXPECT_DOUBLE_EQ(d.lines[0].smoothness, 0.35);
    EXPECT_TRUE(d.lines[0].showDots);
    const ui::ChartHorizontalLine& t = d.horizontalLines.at(0);
    EXPECT_DOUBLE_EQ(t.y, -1);
    EXPECT_DOUBLE_EQ(t.strokeWidth, 2);
    EXPECT_EQ(t.dash, (std::vector<qreal>{8, 6}));
    EXPECT_TRUE(t.label.show);
    EXPECT_EQ(t.label.alignment, Qt::AlignTop | Qt::AlignRight);
    const std::pair<double, const char*> left[] = {{-9, "-9"}, {-1, "-1"}, {0, "0"}, {9, "9"}};
    for (const auto& [v, text] : left) EXPECT_EQ(d.left.label(v), QString::fromUtf8(text));
    EXPECT_TRUE(d.showBorder);
    EXPECT_FALSE(d.top.showsLabels());
    EXPECT_FALSE(d.right.showsLabels());
}

TEST_F(MyEmoPageTest, MinusOneLiesOnTheThresholdAndTheTooltipReadsTheScore) {
    student_test::addRows({
        {.bees = -1, .time = QStringLiteral("2024-03-05T09:07:02Z")},
        {.bees = 4, .time = QStringLiteral("2024-03-12T10:00:00Z")},
        {.bees = -3, .time = QStringLiteral("2024-11-02T10:00:00Z")},
    });
    MyEmoPage* screen = open(QStringLiteral("Ann Lee"));
    const auto& d = screen->chartView()->description();
    const ui::ChartGeometry g =
        ui::computeChartGeometry(d, QSizeF(800, 500), QApplication::font(), Qt::black);
    ASSERT_EQ(g.lines.size(), 1u);
    ASSERT_EQ(g.lines[0].dots.size(), 3u);
    ASSERT_EQ(g.horizontalLines.size(), 1u);
    const double thresholdY = g.horizontalLines[0].line.y1();
    EXPECT_NEAR(g.lines[0].dots[0].y(), thresholdY, 0.01);
    EXPECT_LT(g.lines[0].dots[1].y(), thresholdY);  // 4: above the line
    EXPECT_GT(g.lines[0].dots[2].y(), thresholdY);  // -3: under it

    EXPECT_EQ(ui::chartTooltipText(d, 0, 1), QStringLiteral("BEES: 4\n12/3/2024"));
    EXPECT_EQ(ui::chartTooltipText(d, 0, 0), QStringLiteral("BEES: -1\n5/3/2024"));
    EXPECT_EQ(MyEmoPage::tooltipText({}, 2, 4), QStringLiteral("BEES: 4\n"));
    EXPECT_TRUE(g.textItem(QStringLiteral("2/11/2024")) != nullptr);
}

}  // namespace
