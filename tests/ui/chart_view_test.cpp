// The chart view: where rods, labels, lines, sections and tooltips go, checked on the pure
// geometry and on rendered pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QtMath>
#include <cmath>
#include <limits>

#include "chart_test_support.h"
#include "ui/chart_legend.h"

using namespace chart_test;
using ui::ChartDescription;
using ui::ChartKind;

namespace {

QColor textColor() { return QApplication::palette().color(QPalette::WindowText); }

ui::ChartGeometry geometryOf(const ChartDescription& d, QSizeF size = {400, 300},
                             std::optional<std::pair<int, int>> highlight = {}) {
    return ui::computeChartGeometry(d, size, QApplication::font(), textColor(), highlight);
}

ChartDescription singleRod(double from, double to, ui::ChartRodCorners corners) {
    ChartDescription d = beesBars({});
    d.bars.groups.push_back({0, {{from, to, QColor(kBlue), 40, 10, corners}}, 4});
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
        const double t = (std::max(c.from, c.to) + 9) / 18;
        return g.plot.bottom() - t * g.plot.height();
    }();
    EXPECT_NEAR(rod.top(), yOf, 0.01);
    EXPECT_NEAR(rod.bottom(), g.plot.bottom() - (std::min(c.from, c.to) + 9) / 18 * g.plot.height(),
                0.01);
    EXPECT_DOUBLE_EQ(rod.width(), 40);
    // One group alone is centred in the plot.
    EXPECT_NEAR(rod.center().x(), g.plot.center().x(), 0.01);

    const QImage image = render(view, c.dpr);
    const QColor blue(kBlue);
    // Inside, away from the rounded corners: the rod's colour.
    for (QPointF p : {rod.center(), QPointF(rod.left() + 2, rod.center().y()),
                      QPointF(rod.right() - 2, rod.center().y()),
                      QPointF(rod.center().x(), rod.top() + 1),
                      QPointF(rod.center().x(), rod.bottom() - 2)}) {
        EXPECT_TRUE(sameColor(pixelAt(image, p), blue)) << c.name << " inside at " << p.x()
                                                        << "," << p.y();
    }
    // Just outside on every side: not the rod's colour.
    for (QPointF p : {QPointF(rod.left() - 2, rod.center().y()),
                      QPointF(rod.right() + 2, rod.center().y()),
                      QPointF(rod.center().x(), rod.top() - 3)}) {
        EXPECT_FALSE(sameColor(pixelAt(image, p), blue, 40))
            << c.name << " outside at " << p.x() << "," << p.y();
    }
    // Rounded corners leave the very corner pixel empty, square ones fill it.
    const QPointF endCorner = c.to >= c.from ? QPointF(rod.left() + 0.5, rod.top() + 0.5)
                                             : QPointF(rod.left() + 0.5, rod.bottom() - 0.5);
    const QPointF startCorner = c.to >= c.from ? QPointF(rod.left() + 0.5, rod.bottom() - 1.5)
                                               : QPointF(rod.left() + 0.5, rod.top() + 0.5);
    EXPECT_FALSE(sameColor(pixelAt(image, endCorner), blue, 40)) << c.name;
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
        std::string s = param.param.name;
        for (char& ch : s)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return s;
    });

TEST(ChartView, GroupsSpreadEvenlyWithRodsSideBySide) {
    const ChartDescription d = beesBars({{-2.5, 1}, {3, -9}, {0, 4}});
    const ui::ChartGeometry g = geometryOf(d, {600, 300});
    ASSERT_EQ(g.rods.size(), 6u);
    // Rods of a group are barsSpace apart; free space before, between and after groups is
    // equal.
    std::vector<double> gaps{g.rods[0].rect.left() - g.plot.left()};
    for (int grp = 0; grp < 3; ++grp) {
        const QRectF male = g.rodAt(grp, 0)->rect, female = g.rodAt(grp, 1)->rect;
        EXPECT_NEAR(female.left() - male.right(), 10, 1e-9);
        gaps.push_back((grp < 2 ? g.rodAt(grp + 1, 0)->rect.left() : g.plot.right()) -
                       female.right());
    }
    for (double gap : gaps) EXPECT_NEAR(gap, gaps[0], 1e-9);
    // Bottom labels stand under the middle of their group.
    const ui::ChartTextItem* year8 = g.textItem("Year 8");
    ASSERT_NE(year8, nullptr);
    EXPECT_NEAR(year8->center.x(),
                (g.rodAt(1, 0)->rect.left() + g.rodAt(1, 1)->rect.right()) / 2, 1e-9);
    EXPECT_DOUBLE_EQ(year8->angle, -0.7853975);
    EXPECT_GT(year8->center.y(), g.plot.bottom());
}

TEST(ChartView, ValuesOutsideTheRangeOrNotNumbersStayDrawable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ChartDescription bars = beesBars({{1e300, nan}, {-inf, 30}});
    ChartDescription line;
    line.kind = ChartKind::Line;
    line.minX = 1;
    line.maxX = 4;
    line.minY = -9;
    line.maxY = 9;
    line.lines.push_back(lineThrough({{1, 2}, {2, nan}, {3, 1e300}, {4, -3}}));
    line.spotTooltip = [](const ui::ChartSpotTouch&) -> std::optional<QString> { return "x"; };
    for (const ChartDescription& d : {bars, line}) {
        ui::ChartView view(d);
        view.resize(300, 200);
        const ui::ChartGeometry g = view.currentGeometry();
        for (const ui::ChartRodShape& r : g.rods) {
            EXPECT_TRUE(std::isfinite(r.rect.top()) && std::isfinite(r.rect.bottom()));
            EXPECT_LT(std::abs(r.rect.top()), 1000);
        }
        for (const ui::ChartLineShape& l : g.lines) {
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
            const QImage image = render(view);
            EXPECT_FALSE(sameColor(pixelAt(image, {g.rodAt(0, 0)->rect.center().x(),
                                                   g.plot.top() - 3}),
                                   QColor(kBlue), 40));
            EXPECT_TRUE(sameColor(pixelAt(image, {g.rodAt(0, 0)->rect.center().x(),
                                                  g.plot.top() + 3}),
                                  QColor(kBlue)));
        }
    }
}

// ---- tooltips ---------------------------------------------------------------------------

struct TooltipCase {
    const char* name;
    ChartDescription description;
    std::pair<int, int> item;
};

TEST(ChartView, TooltipStaysInsideTheChartNearEveryEdge) {
    ChartDescription line;
    line.kind = ChartKind::Line;
    line.minX = 1;
    line.maxX = 3;
    line.minY = -9;
    line.maxY = 9;
    line.lines.push_back(lineThrough({{1, 9}, {2, -9}, {3, 9}}));
    line.spotTooltip = [](const ui::ChartSpotTouch& s) -> std::optional<QString> {
        return QStringLiteral("BEES: %1\n12/11/2024").arg(s.y);
    };
    ChartDescription wide = beesBars({{9, 9}});
    wide.barTooltip = [](const ui::ChartBarTouch&) -> std::optional<QString> {
        return QStringLiteral("A rather long tooltip text that is wider than the chart");
    };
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
        const ui::ChartGeometry g = geometryOf(c.description, {260, 220}, c.item);
        ASSERT_TRUE(g.tooltip.has_value()) << c.name;
        const QRectF box = g.tooltip->box;
        EXPECT_GE(box.left(), g.bounds.left()) << c.name;
        EXPECT_GE(box.top(), g.bounds.top()) << c.name;
        if (box.width() <= g.bounds.width()) {
            EXPECT_LE(box.right(), g.bounds.right()) << c.name;
        }
        EXPECT_LE(box.bottom(), g.bounds.bottom()) << c.name;
        EXPECT_EQ(g.tooltip->textRect, box.marginsRemoved({12, 10, 12, 10})) << c.name;
    }
}

TEST(ChartView, TooltipSitsAboveARisingBarAndBelowAHangingOne) {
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

    const ChartDescription hanging = singleRod(6, 2, ui::ChartRodCorners::End);
    const ui::ChartGeometry h = geometryOf(hanging, {400, 300}, std::pair{0, 0});
    ASSERT_TRUE(h.tooltip);
    EXPECT_DOUBLE_EQ(h.tooltip->box.top(), h.rodAt(0, 0)->rect.bottom() + 8);
}

TEST(ChartView, NoTooltipWhenTheTextFunctionGivesNothing) {
    ChartDescription d = beesBars({{1, 2}});
    d.barTooltip = [](const ui::ChartBarTouch& t) -> std::optional<QString> {
        if (t.rodIndex == 0) return std::nullopt;
        return QString();
    };
    EXPECT_FALSE(geometryOf(d, {400, 300}, std::pair{0, 0}).tooltip);
    EXPECT_FALSE(geometryOf(d, {400, 300}, std::pair{0, 1}).tooltip);
}

// ---- pie --------------------------------------------------------------------------------

ChartDescription bands(std::vector<double> counts) {
    ChartDescription d;
    d.kind = ChartKind::Pie;
    const double total = counts[0] + counts[1] + counts[2];
    const QColor colors[] = {QColor(0xFFF44336), QColor(0xFFFFEB3B), QColor(0xFF4CAF50)};
    const char* names[] = {"Low", "Mod", "High"};
    for (int i = 0; i < 3; ++i) {
        ui::ChartPieSection s;
        s.value = counts[static_cast<size_t>(i)];
        s.color = colors[i];
        s.title = QStringLiteral("%1%").arg(qRound(s.value / total * 100));
        s.name = names[i];
        d.pie.sections.push_back(s);
    }
    return d;
}

TEST(ChartView, PieDrawsNoZeroSectionAndLabelsTheOthersAtTheirMiddle) {
    struct Case {
        std::vector<double> counts;
        std::vector<int> drawn;
        std::vector<double> middles;  // degrees clockwise from 12 o'clock
        std::vector<QString> titles;
    };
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
            const QPointF expected(center.x() + 60 * std::sin(rad), center.y() - 60 * std::cos(rad));
            EXPECT_NEAR(s.labelCenter.x(), expected.x(), 1e-6);
            EXPECT_NEAR(s.labelCenter.y(), expected.y(), 1e-6);
            EXPECT_EQ(g.texts[i].text, c.titles[i]);
            EXPECT_EQ(g.texts[i].center, s.labelCenter);
            EXPECT_TRUE(g.texts[i].font.bold());
            // The section covers its middle, the empty centre and the outside stay empty.
            EXPECT_TRUE(s.path.contains(expected));
            EXPECT_FALSE(s.path.contains(center));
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
    EXPECT_EQ(line.pen.capStyle(), Qt::FlatCap);

    const ui::ChartTextItem* label = g.textItem("Follow-up threshold (-1)");
    ASSERT_NE(label, nullptr);
    EXPECT_NEAR(label->rect.right(), g.plot.right() - 10, 1e-9);
    EXPECT_NEAR(label->rect.bottom(), y - 8, 1e-9);
    EXPECT_EQ(label->font.pixelSize(), 12);

    // Rendered: dashes and gaps alternate along the line.
    const QImage image = render(view);
    int dashes = 0, gaps = 0;
    bool wasInk = false;
    for (int x = static_cast<int>(g.plot.left()) + 2; x < g.plot.right() - 2; ++x) {
        const bool ink = pixelAt(image, QPointF(x, y)).lightness() < 220;
        if (ink && !wasInk) ++dashes;
        if (!ink && wasInk) ++gaps;
        wasInk = ink;
    }
    EXPECT_GT(dashes, 10);
    EXPECT_GT(gaps, 10);
}

TEST(ChartView, LabelFunctionsAreCalledAtTheirInterval) {
    struct Case {
        const char* name;
        ChartKind kind;
        double min, max, interval;
        std::vector<double> expected;
    };
    const std::vector<Case> cases{
        {"every whole step", ChartKind::Bar, -9, 9, 1, {}},
        {"every second step", ChartKind::Bar, -9, 9, 2, {-8, -6, -4, -2, 0, 2, 4, 6, 8}},
        {"answer scale", ChartKind::Bar, 0, 3, 1, {0, 1, 2, 3}},
        {"fractional interval", ChartKind::Line, 0, 1, 0.25, {0, 0.25, 0.5, 0.75, 1}},
        {"one point", ChartKind::Line, 1, 1, 1, {1}},
    };
    for (Case c : cases) {
        if (c.expected.empty())
            for (int v = -9; v <= 9; ++v) c.expected.push_back(v);
        ChartDescription d;
        d.kind = c.kind;
        d.minX = d.minY = c.min;
        d.maxX = d.maxY = c.max;
        std::vector<double> leftCalls, bottomCalls;
        d.left.interval = d.bottom.interval = c.interval;
        d.left.label = [&](double v) {
            leftCalls.push_back(v);
            return QString::number(v);
        };
        d.bottom.label = [&](double v) {
            bottomCalls.push_back(v);
            return QString::number(v);
        };
        const ui::ChartGeometry g = geometryOf(d);
        ASSERT_EQ(leftCalls.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_NEAR(leftCalls[i], c.expected[i], 1e-9) << c.name;
        EXPECT_EQ(g.labelCalls.left, leftCalls) << c.name;
        // A line chart's bottom runs over x the same way; a bar chart's over its groups.
        if (c.kind == ChartKind::Line)
            EXPECT_EQ(bottomCalls, leftCalls) << c.name;
        else
            EXPECT_TRUE(bottomCalls.empty()) << c.name;
    }

    ChartDescription bars = beesBars({{1, 2}, {3, 4}, {5, 6}});
    bars.bars.groups[1].x = 7;
    std::vector<double> bottomCalls;
    bars.bottom.label = [&](double v) {
        bottomCalls.push_back(v);
        return QString();
    };
    geometryOf(bars);
    EXPECT_EQ(bottomCalls, (std::vector<double>{0, 7, 2}));
}

TEST(ChartView, LeftLabelsAreRightAlignedAtTheirValue) {
    ChartDescription d;
    d.minY = 0;
    d.maxY = 3;
    d.left.name = "Sleep well at night";
    const QStringList answers{"Not at all", "A little bit", "Quite a bit", "A lot"};
    d.left.label = [&](double v) { return answers.value(qRound(v)); };
    const ui::ChartGeometry g = geometryOf(d);
    for (int v = 0; v <= 3; ++v) {
        const ui::ChartTextItem* t = g.textItem(answers[v]);
        ASSERT_NE(t, nullptr);
        EXPECT_NEAR(t->rect.right(), g.plot.left() - 6, 1e-9);
        EXPECT_NEAR(t->center.y(), g.plot.bottom() - v / 3.0 * g.plot.height(), 1e-9);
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
    EXPECT_EQ(polyline.elementCount(), static_cast<int>(points.size()));
}

TEST(ChartView, LineChartDotsSitOnTheirValues) {
    ChartDescription d;
    d.kind = ChartKind::Line;
    d.minX = 1;
    d.maxX = 4;
    d.minY = -9;
    d.maxY = 9;
    d.lines.push_back(lineThrough({{1, -1}, {2, 4}, {3, -9}, {4, 9}}));
    const ui::ChartGeometry g = geometryOf(d);
    ASSERT_EQ(g.lines.size(), 1u);
    const auto& dots = g.lines[0].dots;
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_DOUBLE_EQ(dots[0].x(), g.plot.left());
    EXPECT_DOUBLE_EQ(dots[3].x(), g.plot.right());
    EXPECT_DOUBLE_EQ(dots[2].y(), g.plot.bottom());
    EXPECT_DOUBLE_EQ(dots[3].y(), g.plot.top());
    EXPECT_NEAR(dots[0].y(), g.plot.bottom() - 8.0 / 18 * g.plot.height(), 1e-9);
    EXPECT_NEAR(dots[1].x() - dots[0].x(), g.plot.width() / 3, 1e-9);
}

// ---- accessibility ----------------------------------------------------------------------

TEST(ChartView, AccessibleDescriptionHasOneLinePerItemInDrawingOrder) {
    ui::ChartView bars(beesBars({{-2.5, -9}, {3, 1}}));
    EXPECT_EQ(bars.accessibleLines(),
              (QStringList{"Male, -2.50, Year 7", "Female, -9.00, Year 7", "Male, 3.00, Year 8",
                           "Female, 1.00, Year 8"}));
    EXPECT_EQ(bars.accessibleDescription(), bars.accessibleLines().join('\n'));

    ui::ChartView pie(bands({1, 0, 2}));
    EXPECT_EQ(pie.accessibleDescription(), "Low: 33%\nHigh: 67%");

    ChartDescription line;
    line.kind = ChartKind::Line;
    line.lines.push_back(lineThrough({{1, 4}, {2, -3}}));
    line.spotTooltip = [](const ui::ChartSpotTouch& s) -> std::optional<QString> {
        if (s.pointIndex == 1) return std::nullopt;
        return QStringLiteral("BEES: %1\n5/3/2024").arg(s.y);
    };
    ui::ChartView lineView(line);
    EXPECT_EQ(lineView.accessibleLines(), (QStringList{"BEES: 4, 5/3/2024", "x 2, y -3"}));

    // A new description replaces the lines.
    bars.setDescription(beesBars({{0, 1}}));
    EXPECT_EQ(bars.accessibleLines().size(), 2);
}

// ---- interaction ------------------------------------------------------------------------

void sendMouse(QWidget& w, QEvent::Type type, QPointF pos) {
    QMouseEvent event(type, pos, w.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton
                                                                              : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                          ? Qt::NoButton
                          : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

TEST(ChartView, PointingShowsTheTooltipAndPressingReportsTheRod) {
    ui::ChartView view(beesBars({{-2.5, 4}, {1, 2}}));
    view.resize(400, 300);
    std::vector<std::pair<int, int>> pressed;
    int clicked = 0;
    QObject::connect(&view, &ui::ChartView::barPressed, &view,
                     [&](int g, int r) { pressed.emplace_back(g, r); });
    QObject::connect(&view, &ui::ChartView::clicked, &view, [&] { ++clicked; });
    const ui::ChartGeometry g = view.currentGeometry();

    // Anywhere in the rod's column counts, also high above a short rod.
    const QRectF female = g.rodAt(1, 1)->rect;
    sendMouse(view, QEvent::MouseMove, QPointF(female.center().x(), g.plot.top() + 5));
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{1, 1}));
    EXPECT_EQ(view.tooltipText(), "Female\n2.00\nYear 8");
    EXPECT_TRUE(view.currentGeometry().tooltip);

    const QPointF male = g.rodAt(0, 0)->rect.center();
    sendMouse(view, QEvent::MouseButtonPress, male);
    sendMouse(view, QEvent::MouseButtonRelease, male);
    EXPECT_EQ(pressed, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(view.tooltipText(), "Male\n-2.50\nYear 7");

    // Between the groups there is nothing to touch, but a click still counts.
    const QPointF between((g.rodAt(0, 1)->rect.right() + g.rodAt(1, 0)->rect.left()) / 2,
                          g.plot.center().y());
    sendMouse(view, QEvent::MouseMove, between);
    EXPECT_FALSE(view.highlightedItem().isValid());
    EXPECT_FALSE(view.currentGeometry().tooltip);
    sendMouse(view, QEvent::MouseButtonPress, between);
    sendMouse(view, QEvent::MouseButtonRelease, between);
    EXPECT_EQ(pressed.size(), 1u);
    EXPECT_EQ(clicked, 2);
}

TEST(ChartView, PointingNearALinePointShowsItsTooltip) {
    ChartDescription d;
    d.kind = ChartKind::Line;
    d.minX = 1;
    d.maxX = 3;
    d.minY = -9;
    d.maxY = 9;
    d.lines.push_back(lineThrough({{1, 0}, {2, 4}, {3, -2}}));
    d.spotTooltip = [](const ui::ChartSpotTouch& s) -> std::optional<QString> {
        return QStringLiteral("BEES: %1").arg(s.y, 0, 'f', 0);
    };
    ui::ChartView view(d);
    view.resize(400, 300);
    std::vector<std::pair<int, int>> pressed;
    QObject::connect(&view, &ui::ChartView::spotPressed, &view,
                     [&](int l, int p) { pressed.emplace_back(l, p); });
    const QPointF second = view.currentGeometry().lines[0].dots[1];
    sendMouse(view, QEvent::MouseMove, second + QPointF(8, 60));
    EXPECT_EQ(view.tooltipText(), "BEES: 4");
    sendMouse(view, QEvent::MouseMove, second + QPointF(40, 0));
    EXPECT_EQ(view.tooltipText(), "");
    sendMouse(view, QEvent::MouseButtonPress, second);
    EXPECT_EQ(pressed, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(ChartView, ArrowKeysWalkTheItemsInDrawingOrder) {
    ui::ChartView view(beesBars({{-2.5, 4}, {1, 2}}));
    view.resize(400, 300);
    int clicked = 0;
    QObject::connect(&view, &ui::ChartView::clicked, &view, [&] { ++clicked; });
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    press(Qt::Key_Right);
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{0, 0}));
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{1, 0}));
    EXPECT_EQ(view.tooltipText(), "Male\n1.00\nYear 8");
    press(Qt::Key_End);
    press(Qt::Key_Right);  // stays on the last item
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{1, 1}));
    press(Qt::Key_Left);
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{1, 0}));
    press(Qt::Key_Return);
    EXPECT_EQ(clicked, 1);
    press(Qt::Key_Escape);
    EXPECT_FALSE(view.highlightedItem().isValid());
    EXPECT_TRUE(view.tooltipText().isEmpty());

    // A highlight that disappears with new data is dropped.
    view.setHighlightedItem({1, 1});
    view.setDescription(beesBars({{0, 1}}));
    EXPECT_FALSE(view.highlightedItem().isValid());
}

TEST(ChartView, ValueChangesAnimateToTheNewValues) {
    ui::ChartView view;
    view.resize(400, 300);
    view.setAnimationDuration(150);
    view.setDescription(beesBars({{-2.5, 3}}));
    ui::ChartGeometry g = view.currentGeometry();
    // New rods grow from their start value; the tooltip already tells the new value.
    EXPECT_NEAR(g.rodAt(0, 0)->rect.height(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(view.description().bars.groups[0].rods[0].toY, -2.5);
    view.setHighlightedItem({0, 0});
    ASSERT_TRUE(view.currentGeometry().tooltip);
    EXPECT_EQ(view.currentGeometry().tooltip->text, "Male\n-2.50\nYear 7");

    const auto settle = [] {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 400) QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    settle();
    const ui::ChartGeometry done = view.currentGeometry();
    const ui::ChartGeometry still = ui::computeChartGeometry(
        beesBars({{-2.5, 3}}), QSizeF(400, 300), view.font(),
        view.palette().color(QPalette::WindowText));
    EXPECT_EQ(done.rodAt(0, 0)->rect, still.rodAt(0, 0)->rect);

    // A change moves from the shown value to the new one.
    view.setHighlightedItem({});
    view.setDescription(beesBars({{5, 3}}));
    g = view.currentGeometry();
    EXPECT_EQ(g.rodAt(0, 0)->rect, still.rodAt(0, 0)->rect);
    settle();
    EXPECT_LT(view.currentGeometry().rodAt(0, 0)->rect.top(), still.rodAt(0, 0)->rect.top());
}

// ---- legend -----------------------------------------------------------------------------

TEST(ChartLegend, EntriesShareALineAndWrapCentredWhenNarrow) {
    ui::ChartLegend legend;
    legend.addItem("Male", QColor(kBlue));
    legend.addItem("Female", QColor(kPurple));
    legend.addItem("Missing", QColor(kGrey));
    ASSERT_EQ(legend.itemCount(), 3);
    EXPECT_EQ(legend.item(1)->accessibleName(), "Female");

    legend.show();  // a hidden widget gets its resize events only when shown
    const QSize one = legend.sizeHint();
    legend.resize(one.width() + 100, legend.heightForWidth(one.width() + 100));
    EXPECT_EQ(legend.height(), one.height());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(legend.item(i)->geometry().center().y(),
                                          legend.item(0)->geometry().center().y());
    // Centred: equal room left of the first and right of the last entry.
    EXPECT_NEAR(legend.item(0)->geometry().left(), legend.width() - 1 - legend.item(2)->geometry().right(),
                1);

    const int narrow = legend.item(0)->sizeHint().width() + legend.item(1)->sizeHint().width() + 20;
    legend.resize(narrow, legend.heightForWidth(narrow));
    EXPECT_GT(legend.height(), one.height());
    EXPECT_EQ(legend.item(0)->geometry().top(), legend.item(1)->geometry().top());
    EXPECT_GT(legend.item(2)->geometry().top(), legend.item(1)->geometry().bottom());
    EXPECT_NEAR(legend.item(2)->geometry().center().x(), narrow / 2, 1);
}

}  // namespace
