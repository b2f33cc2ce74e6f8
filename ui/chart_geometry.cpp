// Layout of a chart: the plot rectangle left after the axes' labels and names, the items
// inside it and the tooltip box. Pure: the same description and size give the same result.
#include "chart_geometry.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "chart_shapes_p.h"

namespace ui {
namespace {

// Used twice: prepareSide() reserves it and addLabels() leaves it free, so both must use the same
// value.
constexpr double kLabelGap = 6;     // between the plot edge and its labels
constexpr double kNameGap = 4;      // beside an axis name
constexpr double kPadding = 8;      // on a side without labels or name
constexpr double kRodHitSlack = 4;  // the rod column is this much wider for pointing

enum class Side { Left, Top, Right, Bottom };

// What one side needs, measured before the plot rectangle exists. The extents decide how much room
// the plot loses; the fonts, colours and label list are then reused in each placing pass. For a
// bar chart's top and bottom, the number in a label is a group index, not a data value.
struct PreparedSide {
    std::vector<std::pair<double, QString>> labels;  // value, non-empty text
    QFont labelFont;
    QColor labelColor;
    double labelExtent = 0;  // px taken by the labels, across the side
    QFont nameFont;
    QColor nameColor;
    double nameExtent = 0;
};

bool isVertical(Side side) { return side == Side::Left || side == Side::Right; }

ChartTextRole roleOf(Side side) {
    switch (side) {
        case Side::Left:
            return ChartTextRole::LeftAxis;
        case Side::Right:
            return ChartTextRole::RightAxis;
        case Side::Top:
            return ChartTextRole::TopAxis;
        case Side::Bottom:
            break;
    }
    return ChartTextRole::BottomAxis;
}

// `labels`: where each label goes (a value on the axis, or a group index along a bar
// chart's bottom and top) and its text.
PreparedSide prepareSide(const ChartSide& s, Side side,
                         std::vector<std::pair<double, QString>> labels, const QFont& base,
                         const QColor& text) {
    PreparedSide p;
    p.labelFont = s.labelStyle.font(base);
    p.labelColor = s.labelStyle.colorOr(text);
    p.nameFont = s.nameStyle.font(base);
    p.nameColor = s.nameStyle.colorOr(text);
    // This looks at the described ticks, not at the ones that passed the range filter. A side
    // whose ticks all fall outside the range therefore still keeps an explicit reservedSize, but
    // takes no room when the size is fitted.
    if (s.showsLabels()) {
        double widest = 0;
        for (auto& [at, t] : labels) {
            if (t.isEmpty()) continue;
            const QSizeF turned =
                detail::turnedSize(detail::textSize(p.labelFont, t), s.labelAngle);
            // Only the size across the side costs room: the width of a turned label on the left
            // and right, its height on the top and bottom.
            widest = std::max(widest, isVertical(side) ? turned.width() : turned.height());
            p.labels.emplace_back(at, std::move(t));
        }
        // An explicit size wins over the measured one, even when the labels are larger. Otherwise
        // a widest label of 31.2 px takes ceil(31.2 + 6) = 38 px.
        if (s.reservedSize > 0)
            p.labelExtent = s.reservedSize;
        else if (!p.labels.empty())
            p.labelExtent = std::ceil(widest + kLabelGap);
    }
    if (!s.name.isEmpty())
        p.nameExtent =
            s.nameSize > 0 ? s.nameSize : std::ceil(QFontMetricsF(p.nameFont).height() + kNameGap);
    return p;
}

// The ticks of a value axis that lie in min..max, at their values.
std::vector<std::pair<double, QString>> ticksInRange(const ChartSide& s, double min, double max) {
    std::vector<std::pair<double, QString>> labels;
    // Tolerance so that a tick computed as -9 + 18 * 1 still counts as 9.
    const double eps = std::max({1.0, std::abs(min), std::abs(max)}) * 1e-9;
    // For a range of 0 to 100 the tolerance is 1e-7, so a tick at 100.00000001 stays and one at
    // 100.001 is dropped. The tolerance grows with the larger bound, as rounding errors do, and
    // never falls below 1e-9.
    for (const ChartTick& t : s.ticks)
        if (t.value >= min - eps && t.value <= max + eps) labels.emplace_back(t.value, t.text);
    return labels;
}

// The ticks of a bar chart's bottom or top: group i gets the tick whose value is its x.
std::vector<std::pair<double, QString>> ticksOfGroups(const ChartSide& s, const ChartBars& bars) {
    std::vector<std::pair<double, QString>> labels;
    for (size_t i = 0; i < bars.groups.size(); ++i) {
        const double x = bars.groups[i].x;
        // The comparison is exact, so a tick needs the very same double as the group's x. With
        // several ticks at one value the first wins; a group without a tick gets no label.
        const auto tick = std::find_if(s.ticks.begin(), s.ticks.end(),
                                       [x](const ChartTick& t) { return t.value == x; });
        // The index is stored instead of x because groups are placed by order and alignment, not
        // along a numeric axis. The position function in computeChartGeometry() turns it back into
        // an index.
        if (tick != s.ticks.end()) labels.emplace_back(static_cast<double>(i), tick->text);
    }
    return labels;
}

// Three rods of 8 px with 4 px between them take 24 + 8 = 32 px. There is no space after the last
// rod, and a group without rods has width 0.
double groupWidth(const ChartBarGroup& g) {
    double w = 0;
    for (const ChartRod& r : g.rods) w += r.width;
    if (g.rods.size() > 1) w += g.barsSpace * static_cast<double>(g.rods.size() - 1);
    return w;
}

// Left edges of the groups inside the plot, by the bars' alignment.
std::vector<double> groupLefts(const ChartBars& bars, const QRectF& plot) {
    // Take a plot from 0 to 300 and three groups 40 px wide, 120 in total. SpaceEvenly leaves gaps
    // of 180 / 4 = 45 and puts them at 45, 130 and 215. SpaceBetween leaves 180 / 2 = 90 and gives
    // 0, 130 and 260. Center with a 16 px gap starts at 150 - 152 / 2 = 74 and gives 74, 130 and
    // 186. In the first two, groups wider than the plot make the gap negative.
    const size_t n = bars.groups.size();
    std::vector<double> lefts(n);
    if (n == 0) return lefts;
    double total = 0;
    for (const ChartBarGroup& g : bars.groups) total += groupWidth(g);
    double start = plot.left();
    double gap = bars.groupsSpace;
    switch (bars.alignment) {
        case ChartGroupsAlignment::SpaceEvenly:
            gap = (plot.width() - total) / static_cast<double>(n + 1);
            start = plot.left() + gap;
            break;
        case ChartGroupsAlignment::SpaceBetween:
            // A single group has no neighbour to keep a gap to, and n - 1 would divide by zero, so
            // it is centred instead.
            if (n == 1) {
                start = plot.center().x() - total / 2;
                gap = 0;
            } else {
                gap = (plot.width() - total) / static_cast<double>(n - 1);
            }
            break;
        case ChartGroupsAlignment::Center:
            start = plot.center().x() - (total + gap * static_cast<double>(n - 1)) / 2;
            break;
        case ChartGroupsAlignment::Start:
            break;
    }
    double x = start;
    for (size_t i = 0; i < n; ++i) {
        lefts[i] = x;
        x += groupWidth(bars.groups[i]) + gap;
    }
    return lefts;
}

// `position` maps a label's number to a pixel along the side; the other coordinate follows from
// the plot edge. Half the turned size is added to the gap, so the label's nearest edge stays 6 px
// from the plot at any angle. The text item itself gets the unturned size together with the angle.
void addLabels(ChartGeometry& g, const PreparedSide& p, const ChartSide& s, Side side,
               const std::function<double(double)>& position) {
    for (const auto& [value, text] : p.labels) {
        const QSizeF size = detail::textSize(p.labelFont, text);
        const QSizeF turned = detail::turnedSize(size, s.labelAngle);
        const double at = position(value);
        QPointF center;
        Qt::Alignment align = Qt::AlignCenter;
        switch (side) {
            case Side::Left:
                center = {g.plot.left() - kLabelGap - turned.width() / 2, at};
                align = Qt::AlignRight | Qt::AlignVCenter;
                break;
            case Side::Right:
                center = {g.plot.right() + kLabelGap + turned.width() / 2, at};
                align = Qt::AlignLeft | Qt::AlignVCenter;
                break;
            case Side::Top:
                center = {at, g.plot.top() - kLabelGap - turned.height() / 2};
                break;
            case Side::Bottom:
                center = {at, g.plot.bottom() + kLabelGap + turned.height() / 2};
                break;
        }
        g.texts.push_back(
            detail::textItem(text, center, size, s.labelAngle, align, p.labelFont, p.labelColor));
        g.texts.back().role = roleOf(side);
    }
}

// The name sits in a band of nameExtent px along the outer edge of the view, not beside the
// labels, so it does not move with label length. Along the side it is centred on the plot. The
// left name reads upwards and the right one downwards.
void addName(ChartGeometry& g, const PreparedSide& p, const ChartSide& s, Side side) {
    if (s.name.isEmpty()) return;
    const QSizeF size = detail::textSize(p.nameFont, s.name);
    constexpr double kQuarter = std::numbers::pi / 2;
    QPointF center;
    double angle = 0;
    switch (side) {
        case Side::Left:
            center = {g.bounds.left() + p.nameExtent / 2, g.plot.center().y()};
            angle = -kQuarter;
            break;
        case Side::Right:
            center = {g.bounds.right() - p.nameExtent / 2, g.plot.center().y()};
            angle = kQuarter;
            break;
        case Side::Top:
            center = {g.plot.center().x(), g.bounds.top() + p.nameExtent / 2};
            break;
        case Side::Bottom:
            center = {g.plot.center().x(), g.bounds.bottom() - p.nameExtent / 2};
            break;
    }
    g.texts.push_back(
        detail::textItem(s.name, center, size, angle, Qt::AlignCenter, p.nameFont, p.nameColor));
    g.texts.back().role = roleOf(side);
}

// Values far outside the range (or not numbers) must not reach the painter as huge or NaN
// coordinates: keep pixels within a band around the plot, where clipping cuts them.
double boundedY(const ChartScale& scale, double value, double fallback) {
    // The check for finite values has to come before the clamp, because clamping NaN gives NaN
    // again. With a plot 300 px high, a pixel may lie up to 300 px above or below it; a plot lower
    // than 100 px still gets a band of 100.
    const double y = std::isfinite(value) ? scale.toPixelY(value) : fallback;
    const double far = std::max(100.0, scale.plot.height());
    return std::clamp(y, scale.plot.top() - far, scale.plot.bottom() + far);
}

void layoutBars(ChartGeometry& g, const ChartDescription& d, const ChartScale& scale) {
    const std::vector<double> lefts = groupLefts(d.bars, g.plot);
    for (size_t gi = 0; gi < d.bars.groups.size(); ++gi) {
        const ChartBarGroup& group = d.bars.groups[gi];
        double x = lefts[gi];
        for (size_t ri = 0; ri < group.rods.size(); ++ri) {
            const ChartRod& rod = group.rods[ri];
            ChartRodShape shape;
            shape.group = static_cast<int>(gi);
            shape.rod = static_cast<int>(ri);
            // A start that is not a finite number falls back to the plot's bottom edge, and such
            // an end falls back to the start, which leaves a bar of zero height.
            const double yFrom = boundedY(scale, rod.fromY, g.plot.bottom());
            const double yTo = boundedY(scale, rod.toY, yFrom);
            // Taken from the data values, since both pixel positions may have been clamped to the
            // same edge. The rectangle below orders its corners with min and max, so it no longer
            // tells which end is toY.
            shape.downward = rod.toY < rod.fromY;
            shape.rect = QRectF(QPointF(x, std::min(yFrom, yTo)),
                                QPointF(x + rod.width, std::max(yFrom, yTo)));
            // Covers the plot's full height, so even a very short bar can be pointed at. Columns
            // of close neighbours overlap: rods 8 px wide and 4 px apart, at 0 and 12, get the
            // columns -4 to 12 and 8 to 24.
            shape.hitRect = QRectF(x - kRodHitSlack, g.plot.top(), rod.width + 2 * kRodHitSlack,
                                   g.plot.height());
            shape.path = detail::rodPath(shape.rect, rod.radius, rod.corners, shape.downward);
            shape.color = rod.color;
            // The middle of the bar's end at toY, which is the lower edge when the bar hangs
            // downwards.
            shape.anchor = QPointF(x + rod.width / 2, yTo);
            g.rods.push_back(std::move(shape));
            x += rod.width + group.barsSpace;
        }
    }
}

void layoutLines(ChartGeometry& g, const ChartDescription& d, const ChartScale& scale) {
    for (size_t li = 0; li < d.lines.size(); ++li) {
        const ChartLine& line = d.lines[li];
        ChartLineShape shape;
        shape.line = static_cast<int>(li);
        // Holds only the finite points, for the curve, while shape.dots keeps one entry for each
        // point. With a NaN between two good points there are three dots, and the curve joins the
        // two good ones directly.
        std::vector<QPointF> drawable;
        const double farX = std::max(100.0, g.plot.width());
        for (const QPointF& p : line.points) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y())) {
                // Keeps the dot indices aligned with the points; never drawn or touched.
                shape.dots.emplace_back(qQNaN(), qQNaN());
                continue;
            }
            // Both coordinates are kept within a band around the plot. The fallback of 0 is never
            // used here, because points that are not finite were skipped above.
            const QPointF px(
                std::clamp(scale.toPixelX(p.x()), g.plot.left() - farX, g.plot.right() + farX),
                boundedY(scale, p.y(), 0));
            shape.dots.push_back(px);
            drawable.push_back(px);
        }
        shape.path = chartCurveThrough(drawable, line.curved ? line.smoothness : 0);
        shape.pen = QPen(line.color, line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        shape.showDots = line.showDots;
        shape.dotRadius = line.dotRadius;
        shape.dotColor = line.dotColor.isValid() ? line.dotColor : line.color;
        g.lines.push_back(std::move(shape));
    }
}

void layoutHorizontalLines(ChartGeometry& g, const ChartDescription& d, const ChartScale& scale,
                           const QFont& base, const QColor& text) {
    for (const ChartHorizontalLine& h : d.horizontalLines) {
        const double y = scale.toPixelY(h.y);
        ChartHorizontalLineShape shape;
        shape.line = QLineF(g.plot.left(), y, g.plot.right(), y);
        shape.pen = QPen(h.color, h.strokeWidth, Qt::SolidLine, h.cap);
        if (!h.dash.empty()) {
            // QPen counts dashes in pen widths; the description counts pixels.
            const double unit = h.strokeWidth > 0 ? h.strokeWidth : 1;
            QList<qreal> pattern;
            // With a 2 px stroke, a dash of 6 on and 4 off becomes 3 and 2.
            for (qreal v : h.dash) pattern.append(v / unit);
            // QPen needs an even number of entries, on and off in pairs. Repeating the last one
            // turns a lone 5 into 5 on, 5 off.
            if (pattern.size() % 2 == 1) pattern.append(pattern.back());
            shape.pen.setDashPattern(pattern);
        }
        g.horizontalLines.push_back(shape);

        const ChartLineLabel& l = h.label;
        // The line itself is already stored, so this skips only its label.
        if (!l.show || l.text.isEmpty()) continue;
        const QFont font = l.style.font(base);
        const QSizeF size = detail::textSize(font, l.text);
        double cx = g.plot.center().x();
        // With the plot's right edge at 300, a right padding of 10 and a text 40 px wide, the
        // centre lies at 270. Left wins if both flags are set, and neither flag centres the text
        // on the plot.
        if (l.alignment & Qt::AlignLeft)
            cx = g.plot.left() + l.padding.left() + size.width() / 2;
        else if (l.alignment & Qt::AlignRight)
            cx = g.plot.right() - l.padding.right() - size.width() / 2;
        const double cy = (l.alignment & Qt::AlignBottom)
                              ? y + l.padding.top() + size.height() / 2
                              : y - l.padding.bottom() - size.height() / 2;
        g.texts.push_back(detail::textItem(l.text, QPointF(cx, cy), size, 0, Qt::AlignCenter, font,
                                           l.style.colorOr(text)));
        // Refers into g.texts, so it must not be used after another text is added.
        ChartTextItem& item = g.texts.back();
        item.role = ChartTextRole::LineLabel;
        if (l.background.isValid()) {
            item.plate = item.rect.marginsAdded(l.backgroundPadding);
            item.plateColor = l.background;
            item.plateRadius = l.backgroundRadius;
        }
    }
}

void layoutPie(ChartGeometry& g, const ChartDescription& d, const QFont& base, const QColor& text) {
    const ChartPie& pie = d.pie;
    // Only positive values count towards the total. The drawing loop below applies the same test,
    // so the sweeps of the drawn sections fill the circle.
    double total = 0;
    int drawn = 0;
    for (const ChartPieSection& s : pie.sections) {
        if (s.value > 0) {
            total += s.value;
            ++drawn;
        }
    }
    // Nothing to draw, and the sweep below would divide by zero.
    if (total <= 0) return;
    const QPointF center = g.bounds.center();
    const double inner = std::max(0.0, pie.centerSpaceRadius);
    double angle = pie.startAngle;
    for (size_t i = 0; i < pie.sections.size(); ++i) {
        const ChartPieSection& s = pie.sections[i];
        // Written as a negated test so that NaN is skipped too, as it was in the total.
        if (!(s.value > 0)) continue;
        // Values 1 and 3 give sweeps of 90 and 270 degrees.
        const double sweep = s.value / total * 360.0;
        const double outer = inner + std::max(0.0, s.radius);
        // The gap is a width in pixels: turn it into an angle at the ring's middle.
        double gapAngle = 0;
        // A single section gets no gap, which would cut the ring open. With radii 40 and 80 the
        // middle is 60, so a gap of 2 px is about 1.9 degrees. The cap at half the sweep keeps a
        // thin section from vanishing.
        if (drawn > 1 && pie.sectionsSpace > 0) {
            const double mid = std::max(1.0, (inner + outer) / 2);
            gapAngle = std::min(sweep / 2, pie.sectionsSpace / mid * 180.0 / std::numbers::pi);
        }
        ChartSectionShape shape;
        shape.section = static_cast<int>(i);
        shape.startAngle = angle;
        shape.sweepAngle = sweep;
        // Half the gap comes off each end, so the section's middle, where the title goes, does not
        // move.
        shape.path =
            detail::ringSection(center, inner, outer, angle + gapAngle / 2, sweep - gapAngle);
        shape.color = s.color;
        shape.labelCenter = detail::pointOnCircle(center, inner + (outer - inner) * s.titlePosition,
                                                  angle + sweep / 2);
        g.sections.push_back(shape);
        if (s.showTitle && !s.title.isEmpty()) {
            const QFont font = s.titleStyle.font(base);
            g.texts.push_back(detail::textItem(s.title, shape.labelCenter,
                                               detail::textSize(font, s.title), 0, Qt::AlignCenter,
                                               font, s.titleStyle.colorOr(text)));
        }
        // Advances by the full sweep, not the shortened one, so the gaps do not add up and shift
        // later sections.
        angle += sweep;
    }
}

}  // namespace

// The pointer refers into `rods` and holds only while that vector is unchanged. Null when no such
// rod was laid out.
const ChartRodShape* ChartGeometry::rodAt(int group, int rod) const {
    for (const ChartRodShape& r : rods)
        if (r.group == group && r.rod == rod) return &r;
    return nullptr;
}

// When several texts are equal, the one placed first is returned. A horizontal line's label is
// placed before the axis labels, so it wins over an equal tick text.
const ChartTextItem* ChartGeometry::textItem(const QString& text) const {
    for (const ChartTextItem& t : texts)
        if (t.text == text) return &t;
    return nullptr;
}

// A pie takes the whole view. Other charts measure their four sides first, then place everything
// in the room that is left, and place it once more if a text sticks out. Border and tooltip come
// last because they depend on the final plot.
ChartGeometry computeChartGeometry(const ChartDescription& d, QSizeF size, const QFont& baseFont,
                                   const QColor& textColor,
                                   std::optional<std::pair<int, int>> highlight, QRectF visible) {
    ChartGeometry g;
    g.bounds = QRectF(QPointF(0, 0), size);
    g.visible = visible.isEmpty() ? g.bounds : visible;
    if (d.kind == ChartKind::Pie) {
        g.plot = g.bounds;
        layoutPie(g, d, baseFont, textColor);
    } else {
        const bool bars = d.kind == ChartKind::Bar;
        // Must match xPos below: group indices for bars, axis values for lines.
        const auto xLabels = [&](const ChartSide& s) {
            return bars ? ticksOfGroups(s, d.bars) : ticksInRange(s, d.minX, d.maxX);
        };
        const auto yLabels = [&](const ChartSide& s) { return ticksInRange(s, d.minY, d.maxY); };
        // The sides are measured once, outside place(), because their extents do not depend on the
        // plot; both passes reuse them.
        const PreparedSide left =
            prepareSide(d.left, Side::Left, yLabels(d.left), baseFont, textColor);
        const PreparedSide right =
            prepareSide(d.right, Side::Right, yLabels(d.right), baseFont, textColor);
        const PreparedSide top = prepareSide(d.top, Side::Top, xLabels(d.top), baseFont, textColor);
        const PreparedSide bottom =
            prepareSide(d.bottom, Side::Bottom, xLabels(d.bottom), baseFont, textColor);

        // A side without labels still keeps room for half a label of its neighbours.
        const double halfLabel = std::ceil(QFontMetricsF(left.labelFont).height() / 2);
        // The fallback applies only when a side reserves nothing at all. With a label font 15 px
        // high, half a label is 8, so an empty top keeps max(8, 10) = 10 px, and the left axis's
        // highest label is not cut off at the edge.
        const auto extent = [](const PreparedSide& p, double fallback) {
            const double e = p.labelExtent + p.nameExtent;
            return e > 0 ? e : fallback;
        };
        // Can run twice, so it empties the lists it fills; without that, the second pass would add
        // every shape and text again. `extra` is added on top of what each side reserves.
        const auto place = [&](const QMarginsF& extra) {
            g.rods.clear();
            g.lines.clear();
            g.horizontalLines.clear();
            g.texts.clear();
            // If the sides need more room than the view has, the far edges are held 1 px past the
            // near ones, so the plot never turns inside out.
            const double l = extent(left, kPadding) + extra.left();
            const double r = extent(right, kPadding) + extra.right();
            const double t = extent(top, std::max(kPadding, halfLabel + 2)) + extra.top();
            const double b = extent(bottom, std::max(kPadding, halfLabel + 2)) + extra.bottom();
            // Whole pixels keep the border and bar edges crisp.
            g.plot = QRectF(QPointF(std::round(l), std::round(t)),
                            QPointF(std::round(std::max(l + 1, size.width() - r)),
                                    std::round(std::max(t + 1, size.height() - b))));
            // Built from the rounded plot, so that bars, lines and labels share the same pixel
            // grid.
            const ChartScale scale{g.plot, d.minX, d.maxX, d.minY, d.maxY};

            if (bars)
                layoutBars(g, d, scale);
            else
                layoutLines(g, d, scale);
            layoutHorizontalLines(g, d, scale, baseFont, textColor);

            // Bottom and top labels of a bar chart stand under the centre of their group.
            std::vector<double> groupCenters;
            if (bars) {
                // The same inputs as in layoutBars() give the same left edges, so the labels stand
                // exactly under the bars.
                const std::vector<double> lefts = groupLefts(d.bars, g.plot);
                for (size_t i = 0; i < lefts.size(); ++i)
                    groupCenters.push_back(lefts[i] + groupWidth(d.bars.groups[i]) / 2);
            }
            // A bar chart's bottom and top labels are placed by group index.
            const auto xPos = [&](double v) {
                // The number is an index that ticksOfGroups() took from the same list of groups,
                // so it is within range.
                return bars ? groupCenters[static_cast<size_t>(v)] : scale.toPixelX(v);
            };
            const auto yPos = [&](double v) { return scale.toPixelY(v); };
            addLabels(g, left, d.left, Side::Left, yPos);
            addLabels(g, right, d.right, Side::Right, yPos);
            addLabels(g, top, d.top, Side::Top, xPos);
            addLabels(g, bottom, d.bottom, Side::Bottom, xPos);
            addName(g, left, d.left, Side::Left);
            addName(g, right, d.right, Side::Right);
            addName(g, top, d.top, Side::Top);
            addName(g, bottom, d.bottom, Side::Bottom);
        };
        // The first pass assumes nothing sticks out and only shows where the texts land.
        place({});
        // Labels at the ends of an axis (turned dates under the last point) may stick out
        // of the view: shrink the plot by that much and place everything again.
        QRectF inked = g.bounds;
        // Axis names and line labels are checked too, each by the box it fills once turned.
        // Starting from the view's own bounds keeps all four overhangs at zero or more.
        for (const ChartTextItem& t : g.texts) {
            const QSizeF turned = detail::turnedSize(t.rect.size(), t.angle);
            inked |= QRectF(t.center.x() - turned.width() / 2, t.center.y() - turned.height() / 2,
                            turned.width(), turned.height());
        }
        const QMarginsF overhang(std::ceil(g.bounds.left() - inked.left()),
                                 std::ceil(g.bounds.top() - inked.top()),
                                 std::ceil(inked.right() - g.bounds.right()),
                                 std::ceil(inked.bottom() - g.bounds.bottom()));
        // In a view 400 px wide, a label ending at 412.3 moves the plot's right edge in by 13 px.
        // The result is not measured again, so there are at most two passes.
        if (!overhang.isNull()) place(overhang);

        if (d.showBorder && d.borderWidth > 0) {
            // Half the stroke inside, so a 1 px border covers whole pixels.
            const double half = d.borderWidth / 2;
            g.border = g.plot.adjusted(half, half, -half, -half);
            g.borderPen = QPen(d.borderColor, d.borderWidth);
            // Mitred joins keep the frame's corners square.
            g.borderPen.setJoinStyle(Qt::MiterJoin);
        }
    }
    // Comes after the second pass, so the tooltip is laid out against final positions; pies take
    // this step too.
    if (highlight) detail::layoutTooltip(g, d, highlight->first, highlight->second, baseFont);
    return g;
}

}  // namespace ui
