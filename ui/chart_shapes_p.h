#pragma once
// Internal helpers of the chart geometry (not for screens).

#include <QPainterPath>
#include <QSizeF>

#include "chart_geometry.h"

namespace ui::detail {

// A rod rectangle with `radius` on the corners at its end (top, or bottom when
// `downward`) or on all four; the radius is clamped to half the width and height.
QPainterPath rodPath(const QRectF& rect, double radius, ChartRodCorners corners, bool downward);

// A ring section between radii `inner` and `outer`; angles in degrees clockwise from
// 12 o'clock.
QPainterPath ringSection(QPointF center, double inner, double outer, double startAngle,
                         double sweepAngle);
QPointF pointOnCircle(QPointF center, double radius, double angle);

// Size of a (possibly multi-line) text, and of its bounding box turned by `angle` radians.
QSizeF textSize(const QFont& font, const QString& text);
QSizeF turnedSize(QSizeF size, double angle);

ChartTextItem textItem(const QString& text, QPointF center, QSizeF size, double angle,
                       Qt::Alignment alignment, const QFont& font, const QColor& color);

// Lays out the tooltip of item (series, index) into g.tooltip, when it has a text.
void layoutTooltip(ChartGeometry& g, const ChartDescription& d, int series, int index,
                   const QFont& base);

}  // namespace ui::detail
