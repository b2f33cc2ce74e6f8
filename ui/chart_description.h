#pragma once
// Plain description of a chart: what ChartView paints. Values are in data units (the
// axis ranges), sizes in logical pixels. A description holds no widget state and no code:
// screens compute every label and tooltip text once, and the view, its accessible
// description and a saved picture read the same texts.

#include <QColor>
#include <QFont>
#include <QMarginsF>
#include <QPointF>
#include <QString>
#include <vector>

namespace ui {

// Font size, weight and colour of a text. Unset parts come from the view's font and
// palette (the application font, window text colour).
struct ChartTextStyle {
    QColor color;         // invalid: the palette's window text colour
    qreal pixelSize = 0;  // 0: the base font's size
    QFont::Weight weight = QFont::Normal;

    QFont font(const QFont& base) const;
    QColor colorOr(const QColor& fallback) const { return color.isValid() ? color : fallback; }
};

// ---- bars -------------------------------------------------------------------------------

// Which corners of a rod the radius curves: the two at its end value (toY), or all four.
enum class ChartRodCorners { End, All };

// One bar. It spans fromY..toY (toY may be below fromY: the bar then hangs downwards
// and its "end" corners are the lower ones).
struct ChartRod {
    double fromY = 0;
    double toY = 0;
    QColor color{0xFF2F6FB2};
    double width = 8;   // px
    double radius = 0;  // px, clamped to half the width and half the height
    ChartRodCorners corners = ChartRodCorners::End;
    // Shown when the rod is touched and read out for it; may hold several lines ("\n").
    // Empty: no tooltip.
    QString tooltip;
};

// Rods side by side at one x position.
struct ChartBarGroup {
    double x = 0;  // the bottom and top ticks of this value stand under the group
    std::vector<ChartRod> rods;
    double barsSpace = 4;  // px between neighbouring rods of this group
};

enum class ChartGroupsAlignment {
    SpaceEvenly,   // equal free space before, between and after the groups (groupsSpace unused)
    SpaceBetween,  // first group at the left edge, last at the right, equal gaps between
    Center,        // packed in the middle, groupsSpace apart
    Start,         // packed at the left, groupsSpace apart
};

struct ChartBars {
    std::vector<ChartBarGroup> groups;  // painted left to right in this order
    ChartGroupsAlignment alignment = ChartGroupsAlignment::SpaceEvenly;
    double groupsSpace = 16;  // px, for Center and Start
};

// ---- lines ------------------------------------------------------------------------------

struct ChartLine {
    std::vector<QPointF> points;  // data units, drawn in this order
    QColor color{0xFF2F6FB2};
    double width = 2;  // px
    bool curved = true;
    // Non-zero: a monotone smooth curve through every point that never leaves the range
    // between two neighbouring points; 0: straight segments.
    double smoothness = 0.35;
    bool showDots = true;
    double dotRadius = 4;  // px
    QColor dotColor;       // invalid: the line colour
    // Tooltip of each point, in the order of `points` (as ChartRod::tooltip); a point
    // past the end or with an empty text has none.
    std::vector<QString> tooltips;
};

// ---- pie --------------------------------------------------------------------------------

struct ChartPieSection {
    double value = 0;  // share of the ring; 0 or less: not drawn
    QColor color;
    QString title;  // drawn at the middle of the section (e.g. "33%")
    ChartTextStyle titleStyle{Qt::black, 0, QFont::Bold};
    bool showTitle = true;
    QString name;                // what the section stands for, for screen readers
                                 // (e.g. "Low"); may stay empty
    double radius = 40;          // px: ring thickness of this section
    double titlePosition = 0.5;  // 0: inner edge of the ring, 1: outer edge
};

// The ring starts at 12 o'clock (startAngle 0) and runs clockwise in section order.
struct ChartPie {
    std::vector<ChartPieSection> sections;
    double centerSpaceRadius = 40;  // px: the empty centre
    double startAngle = 0;          // degrees clockwise from 12 o'clock
    double sectionsSpace = 0;       // px gap between sections
};

// ---- axes -------------------------------------------------------------------------------

// One axis label: `text` drawn at `value`.
struct ChartTick {
    double value = 0;
    QString text;  // empty: nothing drawn
    friend bool operator==(const ChartTick&, const ChartTick&) = default;
};

// One side of the plot (left, top, right or bottom).
struct ChartSide {
    // Axis title: drawn along the side (rotated on the left and right).
    QString name;
    ChartTextStyle nameStyle{QColor(), 0, QFont::Bold};
    double nameSize = 0;  // px reserved for the title; 0: its text height + 4

    // Labels. On the left and right, and on the top and bottom of a line chart, a tick is
    // drawn at its value when that lies in the axis range. On the top and bottom of a bar
    // chart, it is drawn under the group whose x equals its value, and nowhere else.
    std::vector<ChartTick> ticks;
    double reservedSize = 0;  // px reserved for the labels; 0: fit the labels
    ChartTextStyle labelStyle;
    // Rotation of each label about its own centre, in radians (negative reads upwards to
    // the right). Bottom labels of the chart screens use -0.7853975.
    double labelAngle = 0;

    bool showsLabels() const { return !ticks.empty(); }
    // The text of the first tick at exactly `value`; "" when there is none.
    QString labelAt(double value) const {
        for (const ChartTick& t : ticks)
            if (t.value == value) return t.text;
        return {};
    }
};

// ---- extra lines ------------------------------------------------------------------------

struct ChartLineLabel {
    bool show = false;
    QString text;
    // Where on the line: AlignLeft/AlignHCenter/AlignRight, and AlignTop (above the line)
    // or AlignBottom (below it).
    Qt::Alignment alignment = Qt::AlignTop | Qt::AlignRight;
    // Space between the text and the plot edge (left/right) and the line (bottom when the
    // text is above the line, top when it is below).
    QMarginsF padding{0, 0, 10, 8};
    ChartTextStyle style{QColor(0xFF757575), 12, QFont::Medium};
    // A rounded plate behind the text so it reads over bars and lines; invalid: none.
    QColor background;
    QMarginsF backgroundPadding{6, 2, 6, 2};  // px around the text
    double backgroundRadius = 4;
};

// A horizontal line across the whole plot, drawn over the bars and lines.
struct ChartHorizontalLine {
    double y = 0;
    QColor color{0xFF9E9E9E};
    double strokeWidth = 1;   // px
    std::vector<qreal> dash;  // px on, px off, ...; empty: solid
    Qt::PenCapStyle cap = Qt::FlatCap;
    ChartLineLabel label;
};

// ---- touch and tooltips -----------------------------------------------------------------

struct ChartTooltipStyle {
    QColor background{0, 0, 0, 209};    // black at 82 % opacity
    double radius = 10;                 // px
    QMarginsF padding{12, 10, 12, 10};  // px inside the box
    ChartTextStyle text{Qt::white, 0, QFont::Bold};
    double margin = 8;                  // px between the touched item and the box
    bool fitInsideHorizontally = true;  // move the box inside the view
    bool fitInsideVertically = true;
};

// ---- the chart --------------------------------------------------------------------------

enum class ChartKind { Bar, Line, Pie };

struct ChartDescription {
    ChartKind kind = ChartKind::Bar;

    // Fixed axis ranges. Bar charts use only minY/maxY (groups are placed by `alignment`).
    double minX = 0;
    double maxX = 1;
    double minY = 0;
    double maxY = 1;

    ChartBars bars;                // kind Bar
    std::vector<ChartLine> lines;  // kind Line
    ChartPie pie;                  // kind Pie (axes, border and lines are not drawn)

    ChartSide left;
    ChartSide top;
    ChartSide right;
    ChartSide bottom;

    bool showBorder = true;
    QColor borderColor{0xFF37474F};
    double borderWidth = 1;

    std::vector<ChartHorizontalLine> horizontalLines;

    bool touchEnabled = true;        // hover, press and keyboard highlight with tooltips
    ChartTooltipStyle tooltipStyle;  // texts: ChartRod::tooltip, ChartLine::tooltips
};

}  // namespace ui
