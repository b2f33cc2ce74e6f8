// Shapes of single chart items: rods with rounded ends, the smoothed line, ring sections,
// plus the small pure helpers shared by the geometry and the view.
#include <QFontMetricsF>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "chart_geometry.h"
#include "chart_shapes_p.h"

namespace ui {

QFont ChartTextStyle::font(const QFont& base) const {
    QFont f = base;
    if (pixelSize > 0) f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setWeight(weight);
    return f;
}

double ChartScale::toPixelX(double x) const {
    if (!(maxX > minX)) return plot.center().x();
    return plot.left() + (x - minX) / (maxX - minX) * plot.width();
}

double ChartScale::toPixelY(double y) const {
    if (!(maxY > minY)) return plot.center().y();
    return plot.bottom() - (y - minY) / (maxY - minY) * plot.height();
}

std::vector<double> chartLabelValues(double min, double max, double interval) {
    std::vector<double> values;
    if (!(interval > 0) || !(max >= min) || !std::isfinite(min) || !std::isfinite(max))
        return values;
    // Tolerance so that -9 + 18 * 1 still reaches 9 despite rounding.
    const double eps = interval * 1e-9;
    const double first = std::ceil((min - eps) / interval) * interval;
    constexpr int kMaxLabels = 10000;  // a tiny interval must not hang the view
    for (int k = 0; k < kMaxLabels; ++k) {
        double v = first + k * interval;
        if (v > max + eps) break;
        if (std::abs(v) < eps) v = 0;  // no "-0"
        values.push_back(v);
    }
    return values;
}

QPainterPath chartCurveThrough(const std::vector<QPointF>& points, double smoothness) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    const size_t n = points.size();
    if (smoothness == 0 || n < 3) {
        for (size_t i = 1; i < n; ++i) path.lineTo(points[i]);
        return path;
    }
    // Monotone cubic (Fritsch-Carlson): a plain Catmull-Rom curve overshoots a peak and
    // shows a score nobody recorded. Here each tangent is limited so that the Bezier
    // control points keep the height range of their segment; a cubic Bezier stays inside
    // the hull of its control points, so every part of the line lies between the two
    // recorded values it joins.
    std::vector<double> secant(n - 1, 0.0);
    std::vector<bool> vertical(n - 1, false);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double dx = points[i + 1].x() - points[i].x();
        vertical[i] = !(dx > 0);
        secant[i] = vertical[i] ? 0 : (points[i + 1].y() - points[i].y()) / dx;
    }
    std::vector<double> tangent(n, 0.0);
    tangent.front() = secant.front();
    tangent.back() = secant.back();
    for (size_t i = 1; i + 1 < n; ++i) {
        const double a = secant[i - 1], b = secant[i];
        // Flat at a peak, a trough or a level step: the curve must turn on the point.
        tangent[i] = (vertical[i - 1] || vertical[i] || a * b <= 0) ? 0 : (a + b) / 2;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        if (vertical[i]) continue;
        if (secant[i] == 0) {
            tangent[i] = tangent[i + 1] = 0;
            continue;
        }
        // Fritsch-Carlson's limit alpha, beta <= 3 keeps the control points' heights
        // within the segment (tangent * dx / 3 is at most the rise).
        const double alpha = tangent[i] / secant[i];
        const double beta = tangent[i + 1] / secant[i];
        if (alpha > 3) tangent[i] = 3 * secant[i];
        if (beta > 3) tangent[i + 1] = 3 * secant[i];
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const QPointF& p0 = points[i];
        const QPointF& p1 = points[i + 1];
        if (vertical[i]) {
            path.lineTo(p1);
            continue;
        }
        const double third = (p1.x() - p0.x()) / 3;
        path.cubicTo(QPointF(p0.x() + third, p0.y() + tangent[i] * third),
                     QPointF(p1.x() - third, p1.y() - tangent[i + 1] * third), p1);
    }
    return path;
}

namespace detail {

QPainterPath rodPath(const QRectF& rect, double radius, ChartRodCorners corners, bool downward) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    if (corners == ChartRodCorners::All) {
        path.addRoundedRect(rect, r, r);
        return path;
    }
    const double d = 2 * r;
    const double l = rect.left(), t = rect.top(), rt = rect.right(), b = rect.bottom();
    if (!downward) {
        path.moveTo(l, b);
        path.lineTo(l, t + r);
        path.arcTo(QRectF(l, t, d, d), 180, -90);
        path.lineTo(rt - r, t);
        path.arcTo(QRectF(rt - d, t, d, d), 90, -90);
        path.lineTo(rt, b);
    } else {
        path.moveTo(l, t);
        path.lineTo(rt, t);
        path.lineTo(rt, b - r);
        path.arcTo(QRectF(rt - d, b - d, d, d), 0, -90);
        path.lineTo(l + r, b);
        path.arcTo(QRectF(l, b - d, d, d), 270, -90);
    }
    path.closeSubpath();
    return path;
}

QPainterPath ringSection(QPointF center, double inner, double outer, double startAngle,
                         double sweepAngle) {
    // Qt's angles run anticlockwise from 3 o'clock; ours clockwise from 12 o'clock.
    const double qtStart = 90 - startAngle;
    const QRectF outerRect(center.x() - outer, center.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerRect(center.x() - inner, center.y() - inner, 2 * inner, 2 * inner);
    QPainterPath path;
    path.arcMoveTo(outerRect, qtStart);
    path.arcTo(outerRect, qtStart, -sweepAngle);
    if (inner > 0) {
        path.arcTo(innerRect, qtStart - sweepAngle, sweepAngle);
    } else {
        path.lineTo(center);
    }
    path.closeSubpath();
    return path;
}

QPointF pointOnCircle(QPointF center, double radius, double angle) {
    const double rad = qDegreesToRadians(angle);
    return {center.x() + radius * std::sin(rad), center.y() - radius * std::cos(rad)};
}

QSizeF textSize(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    if (!text.contains(QLatin1Char('\n'))) return {fm.horizontalAdvance(text), fm.height()};
    const QRectF r = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignCenter, text);
    return r.size();
}

QSizeF turnedSize(QSizeF size, double angle) {
    const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    return {size.width() * c + size.height() * s, size.width() * s + size.height() * c};
}

ChartTextItem textItem(const QString& text, QPointF center, QSizeF size, double angle,
                       Qt::Alignment alignment, const QFont& font, const QColor& color) {
    ChartTextItem item;
    item.text = text;
    item.center = center;
    item.rect = QRectF(center.x() - size.width() / 2, center.y() - size.height() / 2, size.width(),
                       size.height());
    item.angle = angle;
    item.alignment = alignment;
    item.font = font;
    item.color = color;
    return item;
}

}  // namespace detail
}  // namespace ui
