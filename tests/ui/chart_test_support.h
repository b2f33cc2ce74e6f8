#pragma once
// Helpers shared by the chart view tests: sample descriptions and offscreen rendering.

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "ui/chart_view.h"

namespace chart_test {

inline constexpr QRgb kBlue = 0xFF2F6FB2;
inline constexpr QRgb kPurple = 0xFF9B51E0;
inline constexpr QRgb kGrey = 0xFFBDBDBD;

// Renders the view (at its current size) onto white at the given device pixel ratio.
inline QImage render(ui::ChartView& view, qreal dpr = 1) {
    QImage image(view.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    view.render(&image);
    return image;
}

// Colour of the device pixel under the logical point `p`.
inline QColor pixelAt(const QImage& image, QPointF p) {
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(static_cast<int>(p.x() * dpr), static_cast<int>(p.y() * dpr));
}

inline bool sameColor(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A tick at every whole step from `min` to `max`, written as the number.
inline std::vector<ui::ChartTick> integerTicks(int min, int max) {
    std::vector<ui::ChartTick> ticks;
    for (int v = min; v <= max; ++v) ticks.push_back({static_cast<double>(v), QString::number(v)});
    return ticks;
}

// A titled axis of the -9..9 scale, labelled at every whole step.
inline ui::ChartSide integerAxis(const QString& title) {
    ui::ChartSide side;
    side.name = title;
    side.ticks = integerTicks(-9, 9);
    return side;
}

inline ui::ChartLine lineThrough(std::vector<QPointF> points) {
    ui::ChartLine line;
    line.points = std::move(points);
    return line;
}

// A -9..9 line chart over x = 1..n through the n given points.
inline ui::ChartDescription beesLine(std::vector<QPointF> points) {
    ui::ChartDescription d;
    d.kind = ui::ChartKind::Line;
    d.minX = 1;
    d.maxX = static_cast<double>(points.size());
    d.minY = -9;
    d.maxY = 9;
    d.lines.push_back(lineThrough(std::move(points)));
    return d;
}

// A -9..9 bar chart, bars starting at -9, with the dashed threshold at -1.
inline ui::ChartDescription beesBars(const std::vector<std::pair<double, double>>& groups) {
    ui::ChartDescription d;
    d.kind = ui::ChartKind::Bar;
    d.minY = -9;
    d.maxY = 9;
    d.left = integerAxis("Averaged BEES Score");
    d.bottom.labelAngle = -0.7853975;
    // Each rod's tooltip: its series, its value and its year.
    const auto tip = [](const char* series, double value, size_t group) {
        return QStringLiteral("%1\n%2\nYear %3").arg(series).arg(value, 0, 'f', 2).arg(7 + group);
    };
    for (size_t i = 0; i < groups.size(); ++i) {
        ui::ChartBarGroup g;
        g.x = static_cast<double>(i);
        g.barsSpace = 10;
        g.rods.push_back({-9, groups[i].first, QColor(kBlue), 28, 10, ui::ChartRodCorners::All,
                          tip("Male", groups[i].first, i)});
        g.rods.push_back({-9, groups[i].second, QColor(kPurple), 28, 10, ui::ChartRodCorners::All,
                          tip("Female", groups[i].second, i)});
        d.bars.groups.push_back(g);
        d.bottom.ticks.push_back({g.x, QStringLiteral("Year %1").arg(7 + i)});
    }
    ui::ChartHorizontalLine threshold;
    threshold.y = -1;
    threshold.strokeWidth = 2;
    threshold.dash = {8, 6};
    threshold.label.show = true;
    threshold.label.text = "Follow-up threshold (-1)";
    d.horizontalLines.push_back(threshold);
    return d;
}

inline QColor textColor() { return QApplication::palette().color(QPalette::WindowText); }

inline ui::ChartGeometry geometryOf(const ui::ChartDescription& d, QSizeF size = {400, 300},
                                    std::optional<std::pair<int, int>> highlight = {}) {
    return ui::computeChartGeometry(d, size, QApplication::font(), textColor(), highlight);
}

// Pie of the three bands with percentage titles.
inline ui::ChartDescription bands(std::vector<double> counts) {
    ui::ChartDescription d;
    d.kind = ui::ChartKind::Pie;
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

}  // namespace chart_test
