// The chart view: where rods, labels, lines, sections and tooltips go, checked on the pure
// geometry and on rendered pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtMath>
#include <cmath>
#include <limits>

#include "chart_test_support.h"

using namespace chart_test;
using ui::ChartDescription;
using ui::ChartKind;

namespace {

// A chart with one rod of 40 px on the -9..9 scale. `from` may lie above `to`, which makes the rod
// hang down; the tooltip is `to` with two decimals.
ChartDescription singleRod(double from, double to, ui::ChartRodCorners corners) {
    ChartDescription d = beesBars({});
    d.bars.groups.push_back(
        {0, {{from, to, QColor(kBlue), 40, 10, corners, QString::number(to, 'f', 2)}}, 4});
    return d;
}

// ---- bars -------------------------------------------------------------------------------

struct RodCase {
    const char* name;
    double from, to;
    ui::ChartRodCorners corners;
    qreal dpr;
};

class ChartRodPixels : public ::testing::TestWithParam<RodCase> {};

TEST_P(ChartRodPixels, RodCoversItsValueRangeInItsColour) {
    const RodCase c = GetParam();
    ui::ChartView view(singleRod(c.from, c.to, c.corners));
    view.resize(400, 300);
    const ui::ChartGeometry g = view.currentGeometry();
    ASSERT_EQ(g.rods.size(), 1u);
    const QRectF rod = g.rods[0].rect;

    // The scale itself: -9 sits on the plot's bottom edge, 9 on its top edge.
    const double yOf = [&] {
        // The higher value is the rod's top, whichever end it is. For -9 to -2.5 that is (-2.5 +
        // 9) / 18 = 0.361 of the plot's height; for 6 to -3 it is 15 / 18 = 0.833.
        const double t = (std::max(c.from, c.to) + 9) / 18;
        return g.plot.bottom() - t * g.plot.height();
    }();
    EXPECT_NEAR(rod.top(), yOf, 0.01);
    // The lower value gives the bottom: 0 for a start at -9, so the rod stands on the plot's edge,
    // and 6 / 18 = 0.333 for the rod hanging to -3.
    EXPECT_NEAR(rod.bottom(), g.plot.bottom() - (std::min(c.from, c.to) + 9) / 18 * g.plot.height(),
                0.01);
    EXPECT_DOUBLE_EQ(rod.width(), 40);
    // One group alone is centred in the plot.
    EXPECT_NEAR(rod.center().x(), g.plot.center().x(), 0.01);

    const QImage image = render(view, c.dpr);
    const QColor blue(kBlue);
    // Inside, away from the rounded corners: the rod's colour.
    for (QPointF p :
         {rod.center(), QPointF(rod.left() + 2, rod.center().y()),
          QPointF(rod.right() - 2, rod.center().y()), QPointF(rod.center().x(), rod.top() + 1),
          QPointF(rod.center().x(), rod.bottom() - 2)}) {
        EXPECT_TRUE(sameColor(pixelAt(image, p), blue))
            << c.name << " inside at " << p.x() << "," << p.y();
    }
    // Just outside on every side: not the rod's colour.
    for (QPointF p :
         {QPointF(rod.left() - 2, rod.center().y()), QPointF(rod.right() + 2, rod.center().y()),
          QPointF(rod.center().x(), rod.top() - 3)}) {
        // The wide tolerance of 40 makes this check stricter: a shade near the rod's blue, as from
        // a soft edge, counts as a hit and fails.
        EXPECT_FALSE(sameColor(pixelAt(image, p), blue, 40))
            << c.name << " outside at " << p.x() << "," << p.y();
    }
    // Rounded corners leave the very corner pixel empty, square ones fill it.
    const QPointF endCorner = c.to >= c.from ? QPointF(rod.left() + 0.5, rod.top() + 0.5)
                                             : QPointF(rod.left() + 0.5, rod.bottom() - 0.5);
    // The end corner is the one at `to`, the start corner the one at `from`: for a rising rod that
    // is top left and bottom left, for a hanging one the reverse.
    const QPointF startCorner = c.to >= c.from ? QPointF(rod.left() + 0.5, rod.bottom() - 1.5)
                                               : QPointF(rod.left() + 0.5, rod.top() + 0.5);
    EXPECT_FALSE(sameColor(pixelAt(image, endCorner), blue, 40)) << c.name;
    // Compares two truths, so one check covers both corner styles: with End the start corner must
    // be filled, with All it must be empty. The end corner is round in either style.
    EXPECT_EQ(sameColor(pixelAt(image, startCorner), blue, 40),
              c.corners == ui::ChartRodCorners::End)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    ChartView, ChartRodPixels,
    ::testing::Values(RodCase{"negative start", -9, -2.5, ui::ChartRodCorners::All, 1},
                      RodCase{"negative start hi-dpi", -9, -2.5, ui::ChartRodCorners::All, 2},
                      RodCase{"rounded end only", -9, 4, ui::ChartRodCorners::End, 1},
                      RodCase{"hanging down", 6, -3, ui::ChartRodCorners::End, 1}),
    [](const ::testing::TestParamInfo<RodCase>& param) {
        // GoogleTest accepts letters, digits and underscores in a parameter name, so "negative
        // start hi-dpi" becomes negative_start_hi_dpi.
        std::string s = param.param.name;
        // isalnum() is undefined for negative values, which a plain char can hold, hence the cast.
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

TEST(ChartView, GroupsSpreadEvenlyWithRodsSideBySide) {
    // A group is 28 + 10 + 28 = 66 px wide, so the three leave the plot's width less 198 px, to be
    // shared by four gaps.
    const ChartDescription d = beesBars({{-2.5, 1}, {3, -9}, {0, 4}});
    const ui::ChartGeometry g = geometryOf(d, {600, 300});
    ASSERT_EQ(g.rods.size(), 6u);
    // Rods of a group are barsSpace apart; free space before, between and after groups is
    // equal.
    std::vector<double> gaps{g.rods[0].rect.left() - g.plot.left()};
    for (int grp = 0; grp < 3; ++grp) {
        const QRectF male = g.rodAt(grp, 0)->rect, female = g.rodAt(grp, 1)->rect;
        EXPECT_NEAR(female.left() - male.right(), 10, 1e-9);
        // After the last group the gap runs to the plot's right edge, which makes four values with
        // the one before the first group.
        gaps.push_back((grp < 2 ? g.rodAt(grp + 1, 0)->rect.left() : g.plot.right()) -
                       female.right());
    }
    for (double gap : gaps) EXPECT_NEAR(gap, gaps[0], 1e-9);
    // Bottom labels stand under the middle of their group.
    const ui::ChartTextItem* year8 = g.textItem("Year 8");
    ASSERT_NE(year8, nullptr);
    EXPECT_NEAR(year8->center.x(), (g.rodAt(1, 0)->rect.left() + g.rodAt(1, 1)->rect.right()) / 2,
                1e-9);
    EXPECT_DOUBLE_EQ(year8->angle, -0.7853975);
    EXPECT_GT(year8->center.y(), g.plot.bottom());
}

TEST(ChartView, ValuesOutsideTheRangeOrNotNumbersStayDrawable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e300, NaN and minus infinity would reach the painter as unusable coordinates if they were
    // just scaled; 30 is an ordinary value above the range.
    ChartDescription bars = beesBars({{1e300, nan}, {-inf, 30}});
    ChartDescription line = beesLine({{1, 2}, {2, nan}, {3, 1e300}, {4, -3}});
    // A text for each point, so a missing tooltip below comes from the value and not from an empty
    // text.
    line.lines[0].tooltips = {"x", "x", "x", "x"};
    for (const ChartDescription& d : {bars, line}) {
        ui::ChartView view(d);
        view.resize(300, 200);
        const ui::ChartGeometry g = view.currentGeometry();
        for (const ui::ChartRodShape& r : g.rods) {
            EXPECT_TRUE(std::isfinite(r.rect.top()) && std::isfinite(r.rect.bottom()));
            EXPECT_LT(std::abs(r.rect.top()), 1000);
        }
        for (const ui::ChartLineShape& l : g.lines) {
            // The point without a number keeps its place as a NaN dot, so that dots and tooltips
            // share their indexes; the box of the drawn path must be finite all the same.
            EXPECT_EQ(l.dots.size(), 4u);
            EXPECT_TRUE(std::isnan(l.dots[1].x()));
            EXPECT_LT(std::abs(l.dots[2].y()), 1000);
            const QRectF box = l.path.boundingRect();
            EXPECT_TRUE(std::isfinite(box.top()) && std::isfinite(box.left()));
            // The point without a number gets no tooltip; the one far above gets one
            // inside the view.
            EXPECT_FALSE(geometryOf(d, {300, 200}, std::pair{0, 1}).tooltip);
            const auto far = geometryOf(d, {300, 200}, std::pair{0, 2}).tooltip;
            ASSERT_TRUE(far);
            EXPECT_TRUE(QRectF(0, 0, 300, 200).contains(far->box));
        }
        // Rods above the range are cut at the plot's top edge.
        if (d.kind == ChartKind::Bar) {
            // Three px above the plot's top there must be no blue, three px below there must be:
            // the rod fills the plot to the edge and is cut there, not drawn shorter.
            const QImage image = render(view);
            EXPECT_FALSE(
                sameColor(pixelAt(image, {g.rodAt(0, 0)->rect.center().x(), g.plot.top() - 3}),
                          QColor(kBlue), 40));
            EXPECT_TRUE(
                sameColor(pixelAt(image, {g.rodAt(0, 0)->rect.center().x(), g.plot.top() + 3}),
                          QColor(kBlue)));
        }
    }
}

// ---- tooltips ---------------------------------------------------------------------------

struct TooltipCase {
    const char* name;
    ChartDescription description;
    // Group and rod for bars, line and point for lines.
    std::pair<int, int> item;
};

TEST(ChartView, TooltipStaysInsideTheChartNearEveryEdge) {
    ChartDescription line = beesLine({{1, 9}, {2, -9}, {3, 9}});
    line.lines[0].tooltips = {"BEES: 9\n12/11/2024", "BEES: -9\n12/11/2024", "BEES: 9\n12/11/2024"};
    ChartDescription wide = beesBars({{9, 9}});
    wide.bars.groups[0].rods[0].tooltip =
        QStringLiteral("A rather long tooltip text that is wider than the chart");
    const std::vector<TooltipCase> cases{
        {"leftmost bar", beesBars({{0, 1}, {2, 3}, {4, 5}, {6, 7}}), {0, 0}},
        {"rightmost bar", beesBars({{0, 1}, {2, 3}, {4, 5}, {6, 7}}), {3, 1}},
        {"bar reaching the top", beesBars({{9, 9}}), {0, 0}},
        {"bar above the range", beesBars({{14, 1}}), {0, 0}},
        {"first point at the top left", line, {0, 0}},
        {"last point at the top right", line, {0, 2}},
        {"text wider than the chart", wide, {0, 0}},
    };
    for (const TooltipCase& c : cases) {
        // Small enough at 260 x 220 px that a tooltip has little room beside or above its item.
        const ui::ChartGeometry g = geometryOf(c.description, {260, 220}, c.item);
        ASSERT_TRUE(g.tooltip.has_value()) << c.name;
        const QRectF box = g.tooltip->box;
        EXPECT_GE(box.left(), g.bounds.left()) << c.name;
        EXPECT_GE(box.top(), g.bounds.top()) << c.name;
        // A box wider than the chart cannot keep both sides in; then it is the left one that
        // holds, where the text begins.
        if (box.width() <= g.bounds.width()) {
            EXPECT_LE(box.right(), g.bounds.right()) << c.name;
        }
        EXPECT_LE(box.bottom(), g.bounds.bottom()) << c.name;
        EXPECT_EQ(g.tooltip->textRect, box.marginsRemoved({12, 10, 12, 10})) << c.name;
    }
}

TEST(ChartView, TooltipSitsAboveARisingBarAndBelowAHangingOne) {
    // The rod ends at 36% of the plot's height, which leaves room for a box above it.
    const ChartDescription rising = beesBars({{-2.5, 1}});
    const ui::ChartGeometry g = geometryOf(rising, {400, 300}, std::pair{0, 0});
    ASSERT_TRUE(g.tooltip);
    const ui::ChartRodShape* rod = g.rodAt(0, 0);
    EXPECT_DOUBLE_EQ(g.tooltip->box.bottom(), rod->rect.top() - 8);
    EXPECT_NEAR(g.tooltip->box.center().x(), rod->rect.center().x(), 1e-9);
    EXPECT_EQ(g.tooltip->text, "Male\n-2.50\nYear 7");
    EXPECT_EQ(g.tooltip->background, QColor(0, 0, 0, 209));
    EXPECT_EQ(g.tooltip->textColor, QColor(Qt::white));
    EXPECT_TRUE(g.tooltip->font.bold());

    // From 6 down to 2: the free end is the lower one, so the box goes 8 px under the rod's bottom
    // edge.
    const ChartDescription hanging = singleRod(6, 2, ui::ChartRodCorners::End);
    const ui::ChartGeometry h = geometryOf(hanging, {400, 300}, std::pair{0, 0});
    ASSERT_TRUE(h.tooltip);
    EXPECT_DOUBLE_EQ(h.tooltip->box.top(), h.rodAt(0, 0)->rect.bottom() + 8);
}

TEST(ChartView, NoTooltipWhereTheDescriptionHoldsNoText) {
    ChartDescription d = beesBars({{1, 2}});
    d.bars.groups[0].rods[1].tooltip.clear();
    EXPECT_TRUE(geometryOf(d, {400, 300}, std::pair{0, 0}).tooltip);
    EXPECT_FALSE(geometryOf(d, {400, 300}, std::pair{0, 1}).tooltip);

    // A line's points past its texts, or with an empty text, have none either.
    ChartDescription line = beesLine({{1, 2}, {2, 3}, {3, 4}});
    // Three points and two texts: point 1 has an empty one and point 2 none, and neither may read
    // past the list or show an empty box.
    line.lines[0].tooltips = {"BEES: 2", ""};
    EXPECT_TRUE(geometryOf(line, {400, 300}, std::pair{0, 0}).tooltip);
    EXPECT_FALSE(geometryOf(line, {400, 300}, std::pair{0, 1}).tooltip);
    EXPECT_FALSE(geometryOf(line, {400, 300}, std::pair{0, 2}).tooltip);
    // The accessible line falls back to the value there.
    EXPECT_EQ(ui::chartAccessibleLine(line, 0, 2), "x 3, y 4");
}

// ---- pie --------------------------------------------------------------------------------

TEST(ChartView, PieDrawsNoZeroSectionAndLabelsTheOthersAtTheirMiddle) {
    struct Case {
        std::vector<double> counts;
        // Indexes into the description's three sections. Zero sections are left out, so a shape's
        // position and its section can differ: for {0, 2, 2} the first shape is section 1.
        std::vector<int> drawn;
        std::vector<double> middles;  // degrees clockwise from 12 o'clock
        std::vector<QString> titles;
    };
    // Sections follow each other clockwise from the top. For {1, 0, 2} the first takes 120 degrees
    // with its middle at 60; the last takes 240, from 120 to 360, with its middle at 240.
    const std::vector<Case> cases{
        {{1, 1, 1}, {0, 1, 2}, {60, 180, 300}, {"33%", "33%", "33%"}},
        {{0, 2, 2}, {1, 2}, {90, 270}, {"50%", "50%"}},
        {{1, 0, 2}, {0, 2}, {60, 240}, {"33%", "67%"}},
        {{0, 0, 5}, {2}, {180}, {"100%"}},
    };
    for (const Case& c : cases) {
        const ui::ChartGeometry g = geometryOf(bands(c.counts), {300, 180});
        ASSERT_EQ(g.sections.size(), c.drawn.size());
        ASSERT_EQ(g.texts.size(), c.drawn.size());
        EXPECT_EQ(g.textItem("0%"), nullptr);
        const QPointF center = g.bounds.center();
        for (size_t i = 0; i < c.drawn.size(); ++i) {
            const ui::ChartSectionShape& s = g.sections[i];
            EXPECT_EQ(s.section, c.drawn[i]);
            // Ring between radius 40 and 80: the label sits at radius 60 on the middle angle.
            const double rad = qDegreesToRadians(c.middles[i]);
            // Angle 0 points up and grows clockwise while y grows downwards, hence sine for x and
            // minus cosine for y: 90 degrees gives a point 60 px right of the centre at the same
            // height.
            const QPointF expected(center.x() + 60 * std::sin(rad),
                                   center.y() - 60 * std::cos(rad));
            EXPECT_NEAR(s.labelCenter.x(), expected.x(), 1e-6);
            EXPECT_NEAR(s.labelCenter.y(), expected.y(), 1e-6);
            EXPECT_EQ(g.texts[i].text, c.titles[i]);
            EXPECT_EQ(g.texts[i].center, s.labelCenter);
            EXPECT_TRUE(g.texts[i].font.bold());
            // The section covers its middle, the empty centre and the outside stay empty.
            EXPECT_TRUE(s.path.contains(expected));
            // For {0, 0, 5} one section is the full ring and has to keep its hole.
            EXPECT_FALSE(s.path.contains(center));
            // 85 px above the centre is 5 px beyond the ring's outer edge and still inside the 180
            // px high chart.
            EXPECT_FALSE(s.path.contains(center + QPointF(0, -85)));
        }
    }
}

// ---- extra lines and axes ---------------------------------------------------------------

TEST(ChartView, DashedThresholdLineCarriesItsLabelAtTheTopRight) {
    ui::ChartView view(beesBars({}));
    view.resize(400, 300);
    const ui::ChartGeometry g = view.currentGeometry();
    ASSERT_EQ(g.horizontalLines.size(), 1u);
    const ui::ChartHorizontalLineShape& line = g.horizontalLines[0];
    const double y = g.plot.bottom() - 8.0 / 18 * g.plot.height();
    EXPECT_NEAR(line.line.y1(), y, 1e-9);
    EXPECT_EQ(line.line.x1(), g.plot.left());
    EXPECT_EQ(line.line.x2(), g.plot.right());
    // 8 on, 6 off in pixels is 4 and 3 pen widths for a 2 px pen.
    EXPECT_EQ(line.pen.dashPattern(), (QList<qreal>{4, 3}));
    // Qt's square and round caps would lengthen the dashes and eat into the gaps.
    EXPECT_EQ(line.pen.capStyle(), Qt::FlatCap);

    const ui::ChartTextItem* label = g.textItem("Follow-up threshold (-1)");
    ASSERT_NE(label, nullptr);
    // The label ends 10 px short of the plot's right edge and 8 px above the line, so its ink does
    // not mix with the dashes counted below.
    EXPECT_NEAR(label->rect.right(), g.plot.right() - 10, 1e-9);
    EXPECT_NEAR(label->rect.bottom(), y - 8, 1e-9);
    EXPECT_EQ(label->font.pixelSize(), 12);

    // Rendered: dashes and gaps alternate along the line.
    const QImage image = render(view);
    int dashes = 0, gaps = 0;
    bool wasInk = false;
    // Two px at either end are left out, to keep the plot's edges out of the count.
    for (int x = static_cast<int>(g.plot.left()) + 2; x < g.plot.right() - 2; ++x) {
        const bool ink = pixelAt(image, QPointF(x, y)).lightness() < 220;
        if (ink && !wasInk) ++dashes;
        if (!ink && wasInk) ++gaps;
        wasInk = ink;
    }
    // A dash and its gap take 14 px, so more than ten of them need a bit over 140 px of line.
    EXPECT_GT(dashes, 10);
    EXPECT_GT(gaps, 10);
}

TEST(ChartView, TickValuesRunAtTheirInterval) {
    struct Case {
        const char* name;
        double min, max, interval;
        std::vector<double> expected;
    };
    // Values are multiples of the interval, not steps from the minimum: a range from -9 with
    // interval 2 starts at -8, not at -9. An interval of 0 must give an empty list instead of a
    // loop without end.
    const std::vector<Case> cases{
        {"every whole step", -9, 9, 1, {}},
        {"every second step", -9, 9, 2, {-8, -6, -4, -2, 0, 2, 4, 6, 8}},
        {"answer scale", 0, 3, 1, {0, 1, 2, 3}},
        {"fractional interval", 0, 1, 0.25, {0, 0.25, 0.5, 0.75, 1}},
        {"one point", 1, 1, 1, {1}},
        {"no interval", 0, 3, 0, {}},
    };
    // Taken by value, as the first case's list is filled in here.
    for (Case c : cases) {
        // The interval is tested as well, because the last case means its empty list.
        if (c.expected.empty() && c.interval == 1)
            for (int v = -9; v <= 9; ++v) c.expected.push_back(v);
        const std::vector<double> values = ui::chartLabelValues(c.min, c.max, c.interval);
        ASSERT_EQ(values.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(values[i], c.expected[i], 1e-9) << c.name;
    }
}

TEST(ChartView, TicksStandAtTheirValueInsideTheRange) {
    // Value axes: the left of a bar chart, and both axes of a line chart.
    ChartDescription line = beesLine({{1, 0}, {7, 0}});
    // beesLine() sets maxX to the number of points, 2 here, while the points reach 7.
    line.maxX = 7;
    // One tick beyond each end of the scale: -10 and 10 must not appear, -9 and 9 on the edges
    // must.
    line.left.ticks = integerTicks(-10, 10);
    for (int x = 0; x <= 8; ++x)
        line.bottom.ticks.push_back({static_cast<double>(x), QStringLiteral("day %1").arg(x)});
    line.bottom.ticks.push_back({4, QString()});  // an empty text draws nothing
    const ui::ChartGeometry g = geometryOf(line);
    QStringList bottomTexts;
    for (const ui::ChartTextItem& t : g.texts) {
        if (t.role == ui::ChartTextRole::BottomAxis) bottomTexts.push_back(t.text);
        if (t.role == ui::ChartTextRole::LeftAxis) {
            const double y = g.plot.bottom() - (t.text.toInt() + 9) / 18.0 * g.plot.height();
            EXPECT_NEAR(t.center.y(), y, 1e-9) << t.text.toStdString();
        }
    }
    EXPECT_EQ(bottomTexts.join(", ").toStdString(),
              "day 1, day 2, day 3, day 4, day 5, day 6, day 7");
    EXPECT_EQ(g.textItem("-10"), nullptr);
    EXPECT_EQ(g.textItem("10"), nullptr);
    ASSERT_NE(g.textItem("-9"), nullptr);
    ASSERT_NE(g.textItem("9"), nullptr);
    EXPECT_NEAR(g.textItem("day 1")->center.x(), g.plot.left(), 1e-9);
    EXPECT_NEAR(g.textItem("day 4")->center.x(), g.plot.center().x(), 1e-9);
}

TEST(ChartView, BarTicksStandUnderTheGroupOfTheirValue) {
    ChartDescription bars = beesBars({{1, 2}, {3, 4}, {5, 6}});
    // The groups now have x 0, 7 and 2. For bars x is a key that ticks are matched to, not a
    // position: the group with 7 stays in the middle, and tick 5 finds no group.
    bars.bars.groups[1].x = 7;
    bars.bottom.ticks = {{2, "third"}, {5, "none"}, {0, "first"}, {7, "second"}};
    const ui::ChartGeometry g = geometryOf(bars);
    QStringList bottomTexts;
    for (const ui::ChartTextItem& t : g.texts)
        if (t.role == ui::ChartTextRole::BottomAxis) bottomTexts.push_back(t.text);
    // In the groups' order, whatever the ticks' order; a tick of no group is not drawn.
    EXPECT_EQ(bottomTexts.join(", ").toStdString(), "first, second, third");
    const char* names[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(g.textItem(names[i])->center.x(),
                    (g.rodAt(i, 0)->rect.left() + g.rodAt(i, 1)->rect.right()) / 2, 1e-9);

    // Ticks whose texts are all empty take no room under the plot.
    ChartDescription blank = bars;
    for (ui::ChartTick& t : blank.bottom.ticks) t.text.clear();
    ChartDescription none = bars;
    none.bottom.ticks.clear();
    // The same rectangle as with no ticks at all; the labelled chart's plot, checked next, ends
    // higher up, as its labels need room.
    EXPECT_EQ(geometryOf(blank).plot, geometryOf(none).plot);
    EXPECT_LT(g.plot.bottom(), geometryOf(none).plot.bottom());
}

TEST(ChartView, LeftLabelsAreRightAlignedAtTheirValue) {
    ChartDescription d;
    d.minY = 0;
    d.maxY = 3;
    d.left.name = "Sleep well at night";
    const QStringList answers{"Not at all", "A little bit", "Quite a bit", "A lot"};
    for (int v = 0; v <= 3; ++v) d.left.ticks.push_back({static_cast<double>(v), answers[v]});
    const ui::ChartGeometry g = geometryOf(d);
    for (int v = 0; v <= 3; ++v) {
        const ui::ChartTextItem* t = g.textItem(answers[v]);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->rect.right(), g.plot.left() - 6, 1e-9);
        EXPECT_NEAR(t->center.y(), g.plot.bottom() - v / 3.0 * g.plot.height(), 1e-9);
        // The margin must grow with the longest answer, or its start would be cut off at the
        // view's edge.
        EXPECT_GE(t->rect.left(), 0);
    }
    // The bold axis title reads upwards, left of the labels.
    const ui::ChartTextItem* title = g.textItem("Sleep well at night");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->font.bold());
    EXPECT_NEAR(title->angle, -M_PI / 2, 1e-12);
    EXPECT_LT(title->center.x(), g.textItem("A little bit")->rect.left());
}

// ---- lines ------------------------------------------------------------------------------

TEST(ChartView, CurvePassesThroughEveryPointAndBendsBetweenThem) {
    const std::vector<QPointF> points{{0, 100}, {50, 20}, {100, 80}, {150, 10}, {200, 60}};
    const QPainterPath curve = ui::chartCurveThrough(points, 0.35);
    // contains() on the curve itself would test the area it encloses, so it is first widened to a
    // 1 px stroke; a point then counts as on the curve within half a px.
    QPainterPathStroker stroker;
    stroker.setWidth(1);
    const QPainterPath thin = stroker.createStroke(curve);
    for (const QPointF& p : points) EXPECT_TRUE(thin.contains(p)) << p.x() << "," << p.y();
    EXPECT_EQ(curve.currentPosition(), points.back());
    // Smoothness bends the segments; without it the path is the straight polyline.
    const QPointF straightMiddle = (points[0] + points[1]) / 2;
    EXPECT_FALSE(thin.contains(straightMiddle));
    const QPainterPath polyline = ui::chartCurveThrough(points, 0);
    EXPECT_TRUE(stroker.createStroke(polyline).contains(straightMiddle));
    // One move and four lines for five points; cubic segments would add three elements each.
    EXPECT_EQ(polyline.elementCount(), static_cast<int>(points.size()));
}

// Every part of the smoothed line lies between the two recorded values it joins: sampled
// finely, no point of a segment is above the higher or below the lower of its ends.
TEST(ChartView, CurveNeverLeavesTheRangeOfItsNeighbours) {
    struct Case {
        const char* name;
        std::vector<QPointF> points;
    };
    // Shapes on which a plain smooth curve tends to overshoot: a flat stretch after a steep one,
    // uneven steps in x, and two points at the same x, where a slope has no finite value.
    const std::vector<Case> cases{
        {"peak between 5 and 6", {{0, 5}, {1, 6}, {2, 6}, {3, 5}, {4, 6}}},
        {"steep then flat", {{0, -9}, {1, 9}, {2, 9}, {3, 8.5}}},
        {"zig-zag", {{0, 100}, {50, 20}, {100, 80}, {150, 10}, {200, 60}}},
        {"monotone rise, uneven steps", {{0, 0}, {10, 1}, {11, 50}, {60, 51}, {61, 52}}},
        {"same x twice", {{0, 1}, {1, 4}, {1, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        const QPainterPath curve = ui::chartCurveThrough(c.points, 0.35);
        EXPECT_EQ(curve.currentPosition(), c.points.back()) << c.name;
        // Walk the path by length and find, for each sample, the segment its x lies in.
        constexpr int kSamples = 4000;
        for (int k = 0; k <= kSamples; ++k) {
            const QPointF s = curve.pointAtPercent(static_cast<double>(k) / kSamples);
            bool inside = false;
            // Goes on until one segment holds the sample, so at an x shared by two neighbours
            // either of them may accept it.
            for (size_t i = 0; i + 1 < c.points.size() && !inside; ++i) {
                const QPointF& a = c.points[i];
                const QPointF& b = c.points[i + 1];
                if (s.x() < std::min(a.x(), b.x()) - 1e-6 || s.x() > std::max(a.x(), b.x()) + 1e-6)
                    continue;
                inside = s.y() >= std::min(a.y(), b.y()) - 1e-6 &&
                         s.y() <= std::max(a.y(), b.y()) + 1e-6;
            }
            EXPECT_TRUE(inside) << c.name << ": (" << s.x() << ", " << s.y() << ")";
            // One failure per case is enough; the many samples after it could repeat it thousands
            // of times.
            if (!inside) break;
        }
    }
}

TEST(ChartView, LineChartDotsSitOnTheirValues) {
    ChartDescription d = beesLine({{1, -1}, {2, 4}, {3, -9}, {4, 9}});
    const ui::ChartGeometry g = geometryOf(d);
    ASSERT_EQ(g.lines.size(), 1u);
    const auto& dots = g.lines[0].dots;
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_DOUBLE_EQ(dots[0].x(), g.plot.left());
    EXPECT_DOUBLE_EQ(dots[3].x(), g.plot.right());
    EXPECT_DOUBLE_EQ(dots[2].y(), g.plot.bottom());
    EXPECT_DOUBLE_EQ(dots[3].y(), g.plot.top());
    EXPECT_NEAR(dots[0].y(), g.plot.bottom() - 8.0 / 18 * g.plot.height(), 1e-9);
    // Four points make three equal steps over the plot's width.
    EXPECT_NEAR(dots[1].x() - dots[0].x(), g.plot.width() / 3, 1e-9);
}

}  // namespace
