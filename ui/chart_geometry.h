#pragma once
// The pure part of ChartView: where everything of a chart goes for a given size. No
// painting happens here, so tests check positions without pixels; paintEvent draws what
// this computes. Needs a QGuiApplication (font metrics).

#include <QFont>
#include <QLineF>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "chart_description.h"

namespace ui {

// What a text belongs to. A chart that scrolls sideways keeps the left axis and the line
// labels in place and scrolls the rest with the plot.
enum class ChartTextRole { LeftAxis, RightAxis, TopAxis, BottomAxis, LineLabel, PieTitle };

// A text and where it goes: centred on `center`, turned by `angle` radians about it.
// `rect` is the unturned box around the text (centred on `center`); the text is drawn
// inside it with `alignment`. A line label may have a plate drawn behind it.
struct ChartTextItem {
    QString text;
    QPointF center;
    QRectF rect;
    double angle = 0;
    Qt::Alignment alignment = Qt::AlignCenter;
    QFont font;
    QColor color;
    ChartTextRole role = ChartTextRole::PieTitle;
    std::optional<QRectF> plate;  // px, unturned
    QColor plateColor;
    double plateRadius = 0;
};

struct ChartRodShape {
    int group = -1;
    int rod = -1;
    QRectF rect;        // px, fromY..toY of the rod (possibly animated)
    QRectF hitRect;     // px, the rod's column inside the plot
    QPainterPath path;  // rect with its rounded corners
    QColor color;
    QPointF anchor;         // middle of the rod's end: where its tooltip points
    bool downward = false;  // toY below fromY
};

struct ChartLineShape {
    int line = -1;
    QPainterPath path;  // through every point
    QPen pen;
    std::vector<QPointF> dots;  // px, one per point (NaN for a non-finite point)
    double dotRadius = 0;
    QColor dotColor;
    bool showDots = true;
};

struct ChartSectionShape {
    int section = -1;  // index in ChartPie::sections
    QPainterPath path;
    QColor color;
    double startAngle = 0;  // degrees clockwise from 12 o'clock
    double sweepAngle = 0;
    QPointF labelCenter;  // middle of the section
};

struct ChartHorizontalLineShape {
    QLineF line;
    QPen pen;
};

struct ChartTooltipShape {
    QRectF box;       // px, background incl. padding
    QRectF textRect;  // px, inside the padding
    QString text;
    QFont font;
    QColor textColor;
    QColor background;
    double radius = 0;
};

struct ChartGeometry {
    QRectF bounds;                 // the whole chart area (the view's rectangle)
    QRectF visible;                // the part shown (tooltips are kept inside it)
    QRectF plot;                   // the plot rectangle inside the axes
    std::optional<QRectF> border;  // drawn round the plot
    QPen borderPen;
    std::vector<ChartRodShape> rods;  // drawing order: groups left to right, rods in order
    std::vector<ChartLineShape> lines;
    std::vector<ChartSectionShape> sections;  // drawn sections only (value > 0)
    std::vector<ChartHorizontalLineShape> horizontalLines;
    std::vector<ChartTextItem> texts;  // axis labels and names, line labels, pie titles
    std::optional<ChartTooltipShape> tooltip;

    // Rod shape of (group, rod), or null.
    const ChartRodShape* rodAt(int group, int rod) const;
    // First text item with exactly this text, or null.
    const ChartTextItem* textItem(const QString& text) const;
};

// Maps data values to pixels inside a plot rectangle.
struct ChartScale {
    QRectF plot;
    double minX = 0, maxX = 1, minY = 0, maxY = 1;
    double toPixelX(double x) const;  // a zero-width range maps to the middle
    double toPixelY(double y) const;
};

// Values of evenly spaced ticks: the first multiple of `interval` at or above `min` up to
// `max` inclusive (within a small tolerance). Empty for a non-positive interval.
std::vector<double> chartLabelValues(double min, double max, double interval);

// The smooth curve through `points` (pixels): monotone between neighbours, so no part of
// it lies above or below both points of its segment; a straight polyline when smoothness
// is 0.
QPainterPath chartCurveThrough(const std::vector<QPointF>& points, double smoothness);

// Item positions for a chart of `size` pixels drawn with `baseFont` (text colours default
// to `textColor`). With `highlight` set and that item having a tooltip text, the
// tooltip box is laid out too (kept inside `visible`, or the whole chart when it is empty,
// as the style asks).
ChartGeometry computeChartGeometry(const ChartDescription& description, QSizeF size,
                                   const QFont& baseFont, const QColor& textColor,
                                   std::optional<std::pair<int, int>> highlight = {},
                                   QRectF visible = {});

// Tooltip text of an item ("" when there is none): the text the description holds for a
// rod or point; for a pie section its name and title ("Low: 33%").
QString chartTooltipText(const ChartDescription& description, int series, int index);

// The item's accessible line: its tooltip text with line breaks turned into ", ", or,
// without a tooltip text, its value ("-2.5", "x 3, y 4").
QString chartAccessibleLine(const ChartDescription& description, int series, int index);

// The item under `pos` (pixels) as (series, index), or nullopt: a rod whose column
// (widened by 4 px each side) holds pos, the line point nearest in x within 12 px, or the
// pie section under pos.
std::optional<std::pair<int, int>> chartHitTest(const ChartDescription& description,
                                                const ChartGeometry& geometry, QPointF pos);

// Items in drawing order as (series, index): rods (group, rod), points (line, point) or
// drawn pie sections (0, section).
std::vector<std::pair<int, int>> chartItems(const ChartDescription& description);

}  // namespace ui
