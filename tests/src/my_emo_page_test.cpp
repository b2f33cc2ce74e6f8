// The per-student BEES chart: one point per occasion, the range, the threshold line and
// the tooltip.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <ctime>

#include "charts/chart_emo.h"
#include "charts/chart_support.h"
#include "dataset_test_support.h"
#include "record/value_text.h"
#include "student_test_support.h"
#include "support/zone_scope.h"
#include "ui/chart_geometry.h"
#include "ui/chart_view.h"

namespace {

using student_test::dayTime;
using student_test::Row;

class MyEmoPageTest : public dataset_test::StoreTest {
protected:
    MyEmoPage* open(const QString& name) {
        auto* screen = new MyEmoPage(StudentIdentity::named(name));
        m_stack->push(screen);
        EXPECT_TRUE(waitFor([&] { return screen->hasLoaded(); }));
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
    EXPECT_EQ(screen->title(), QStringLiteral("Emotional Wellbeing \u2014 Ann Lee"));
    EXPECT_EQ(screen->responses().size(), 20u);  // the rows that carry a score

    // "Last 7 Responses": occasions 4..10 as x 1..7.
    std::vector<QPointF> expected;
    for (int i = 0; i < 7; ++i) expected.emplace_back(i + 1, scoreOfDay(i + 3));
    EXPECT_EQ(points(screen), expected);
    const auto& d = screen->chartView()->description();
    EXPECT_DOUBLE_EQ(d.minX, 1);
    EXPECT_DOUBLE_EQ(d.maxX, 7);
    // One date under each point, none between or beyond.
    ASSERT_EQ(d.bottom.ticks.size(), 7u);
    for (int x = 1; x <= 7; ++x) EXPECT_EQ(d.bottom.ticks[x - 1].value, x);
    EXPECT_EQ(d.bottom.labelAt(1), QStringLiteral("4/1/2024"));
    EXPECT_EQ(d.bottom.labelAt(7), QStringLiteral("10/1/2024"));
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
    for (const auto& [v, text] : left) EXPECT_EQ(d.left.labelAt(v), QString::fromUtf8(text));
    EXPECT_EQ(d.left.ticks.size(), 19u);   // every whole step of -9..9
    EXPECT_FALSE(d.bottom.showsLabels());  // no points, no dates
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

// The survey platform stamps every answer with its own time: the rows of one sitting lie
// seconds apart, and a student may sit twice on one day. The chart shows one point per
// session (rows each within two hours of the one before), dated as the first row's time
// reads (UTC for rows flagged UTC, the machine's zone otherwise); the session's earliest
// row gives the score.
TEST_F(MyEmoPageTest, OnePointPerSitting) {
    const testsupport::ZoneScope zone("America/New_York");  // UTC-5 in January
    struct Answer {
        const char* time;  // ISO; Z marks a UTC time
        std::int64_t bees;
    };
    const struct {
        const char* what;
        std::vector<Answer> rows;
        std::vector<QPointF> points;
        QStringList dates;
    } cases[] = {
        {"14 answers seconds apart, listed out of order",
         {{"2024-01-10T09:00:13Z", 2},
          {"2024-01-10T09:00:00Z", -3},
          {"2024-01-10T09:00:01Z", 2},
          {"2024-01-10T09:00:59Z", 2},
          {"2024-01-10T09:01:30Z", 2},
          {"2024-01-10T09:02:00Z", 2},
          {"2024-01-10T09:02:04Z", 2},
          {"2024-01-10T09:02:09Z", 2},
          {"2024-01-10T09:03:00Z", 2},
          {"2024-01-10T09:03:05Z", 2},
          {"2024-01-10T09:03:40Z", 2},
          {"2024-01-10T09:04:00Z", 2},
          {"2024-01-10T09:04:20Z", 2},
          {"2024-01-10T09:05:00Z", 2}},
         {{1, -3}},
         {"10/1/2024"}},
        {"two sittings on one day, then one on the next",
         {{"2024-01-10T09:00:00Z", 1},
          {"2024-01-10T09:00:04Z", 1},
          {"2024-01-10T14:30:00Z", 5},
          {"2024-01-11T09:00:00Z", -2}},
         {{1, 1}, {2, 5}, {3, -2}},
         {"10/1/2024", "10/1/2024", "11/1/2024"}},
        {"UTC rows either side of UTC midnight: one sitting, dated by its first row",
         {{"2024-01-10T23:59:50Z", 3}, {"2024-01-11T00:00:10Z", 4}},
         {{1, 3}},
         {"10/1/2024"}},
        {"local rows either side of local midnight: one sitting",
         {{"2024-01-10T23:59:50", 3}, {"2024-01-11T00:00:10", 4}},
         {{1, 3}},
         {"10/1/2024"}},
        // 18:00 and 20:00 in New York are 23:00 and 01:00 UTC: two hours apart, one sitting.
        {"local rows two hours apart across UTC midnight: one sitting",
         {{"2024-01-10T18:00:00", -5}, {"2024-01-10T20:00:00", 6}},
         {{1, -5}},
         {"10/1/2024"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        surveyBox().clear();
        std::vector<Row> rows;
        for (const Answer& a : c.rows) {
            rows.push_back({.question = QString::number(rows.size() + 1),
                            .bees = a.bees,
                            .time = QString::fromLatin1(a.time)});
        }
        student_test::addRows(rows);
        MyEmoPage* screen = open(QStringLiteral("Ann Lee"));
        screen->setSelectedRange(QStringLiteral("All Responses"));
        EXPECT_EQ(points(screen), c.points);
        const auto& d = screen->chartView()->description();
        QStringList dates;
        for (std::size_t x = 1; x <= c.points.size(); ++x)
            dates << d.bottom.labelAt(static_cast<double>(x));
        EXPECT_EQ(dates, c.dates);
        EXPECT_DOUBLE_EQ(d.maxX, std::max<double>(1, static_cast<double>(c.points.size())));
        m_stack->pop();
    }
}

// The day of a sitting is remembered from row to row for speed; across midnight and the
// clock changes of a zone it must still read every time's day as its date reads, for UTC and
// local rows interleaved. Santiago skips its midnight when the clocks go forward.
TEST(SittingDays, EveryTimeFallsOnTheDayItsDateReads) {
    const testsupport::ZoneScope zone("UTC");
    const struct {
        const char* zone;
        const char* aroundUtc;  // a clock change
    } cases[] = {
        {"Europe/London", "2024-03-31T01:00:00Z"},
        {"Europe/London", "2024-10-27T01:00:00Z"},
        {"America/Santiago", "2023-09-03T04:00:00Z"},
        {"America/Santiago", "2024-04-07T03:00:00Z"},
        {"Australia/Lord_Howe", "2024-04-06T15:00:00Z"},
    };
    constexpr std::int64_t kStepMicros = 7LL * 60 * 1000000 + 13;  // across every hour's edge
    constexpr std::int64_t kSpanMicros = 60LL * 3600 * 1000000;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.aroundUtc);
        testsupport::ZoneScope::set(c.zone);
        const std::int64_t middle =
            QDateTime::fromString(QString::fromLatin1(c.aroundUtc), Qt::ISODate)
                .toMSecsSinceEpoch() *
            1000;
        student_rows::DayReader days;
        for (std::int64_t t = middle - kSpanMicros; t < middle + kSpanMicros; t += kStepMicros) {
            for (const bool utc : {false, true}) {
                const store::DateTime time{t, utc};
                ASSERT_EQ(days.dayOf(time), valuetext::toQDateTime(time).date())
                    << valuetext::toQDateTime(time).toString(Qt::ISODateWithMs).toStdString();
            }
        }
    }
}

TEST_F(MyEmoPageTest, TheRangeCountsSittingsNotAnswers) {
    // Nine sittings of fourteen answers each, a few seconds apart.
    std::vector<Row> rows;
    for (int day = 0; day < 9; ++day)
        for (int q = 0; q < 14; ++q)
            rows.push_back(
                {.question = QString::number(q + 1), .bees = day, .time = dayTime(day, q * 7)});
    student_test::addRows(rows);
    MyEmoPage* screen = open(QStringLiteral("Ann Lee"));
    std::vector<QPointF> lastSeven;
    for (int i = 0; i < 7; ++i) lastSeven.emplace_back(i + 1, i + 2);
    EXPECT_EQ(points(screen), lastSeven);
    screen->setSelectedRange(QStringLiteral("All Responses"));
    EXPECT_EQ(points(screen).size(), 9u);
}

}  // namespace
