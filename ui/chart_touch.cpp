// Touch: which item is under the pointer, and where its tooltip box goes.
#include <algorithm>
#include <cmath>

#include "chart_geometry.h"
#include "chart_shapes_p.h"

namespace ui {
namespace {

// Finds the item under a point and places the tooltip box of a given item. chartHitTest turns a
// point in chart coordinates into a pair of numbers, by rod hit rectangle, nearest line dot or
// section path. layoutTooltip goes the other way: it looks up an item's shape, takes an anchor
// from it and stores the finished box in the geometry. Both read shapes that are already laid out,
// so rods, lines and sections must be filled in before either is called.
constexpr double kSpotHitSlack = 12;  // px in x around a line point

}  // namespace

namespace detail {

// Each early return leaves g.tooltip as it was, so a missing text, an unknown item or a point
// without a position adds no box.
void layoutTooltip(ChartGeometry& g, const ChartDescription& d, int series, int index,
                   const QFont& base) {
    const QString text = chartTooltipText(d, series, index);
    if (text.isEmpty()) return;
    const ChartTooltipStyle& st = d.tooltipStyle;
    // Where the tooltip points, and whether it goes above (true) or below that point.
    QPointF anchor;
    bool above = true;
    double clearance = st.margin;
    if (d.kind == ChartKind::Bar) {
        const ChartRodShape* rod = g.rodAt(series, index);
        if (!rod) return;
        anchor = rod->anchor;
        above = !rod->downward;
    } else if (d.kind == ChartKind::Line) {
        if (series < 0 || series >= static_cast<int>(g.lines.size())) return;
        const ChartLineShape& line = g.lines[static_cast<size_t>(series)];
        if (index < 0 || index >= static_cast<int>(line.dots.size())) return;
        anchor = line.dots[static_cast<size_t>(index)];
        clearance += line.dotRadius;
    } else {
        const auto it =
            std::find_if(g.sections.begin(), g.sections.end(),
                         [&](const ChartSectionShape& s) { return s.section == index; });
        if (it == g.sections.end()) return;
        anchor = it->labelCenter;
        // With no clearance and above still true, the bottom edge of the box sits exactly on the
        // section's label centre.
        clearance = 0;
    }
    if (!std::isfinite(anchor.x()) || !std::isfinite(anchor.y())) return;
    ChartTooltipShape tip;
    tip.text = text;
    tip.font = st.text.font(base);
    tip.textColor = st.text.colorOr(Qt::white);
    tip.background = st.background;
    tip.radius = st.radius;
    const QSizeF textSize = detail::textSize(tip.font, text);
    // Rounding the measured text up keeps the inner rectangle from being a fraction of a pixel
    // narrower than the text.
    const QSizeF boxSize(std::ceil(textSize.width()) + st.padding.left() + st.padding.right(),
                         std::ceil(textSize.height()) + st.padding.top() + st.padding.bottom());
    // For a line dot at y = 30 with radius 4, margin 8 and a box 28 high, clearance is 12 and the
    // top would be 30 - 12 - 28 = -10. If the view starts at 0, the box goes below instead, from
    // 42 to 70, provided the view reaches down to 70; otherwise it stays above.
    const double aboveTop = anchor.y() - clearance - boxSize.height();
    // A point near the top gets its tooltip below it rather than covering it; a rod's
    // tooltip stays on its end side and is only moved inside.
    if (d.kind == ChartKind::Line && aboveTop < g.visible.top() &&
        anchor.y() + clearance + boxSize.height() <= g.visible.bottom())
        above = false;
    QRectF box(QPointF(anchor.x() - boxSize.width() / 2, above ? aboveTop : anchor.y() + clearance),
               boxSize);
    if (st.fitInsideHorizontally) {
        // The left edge is corrected last, so a box wider than the view keeps its start visible
        // and overflows on the right. The vertical case below favours the top edge in the same
        // way.
        if (box.right() > g.visible.right()) box.moveRight(g.visible.right());
        if (box.left() < g.visible.left()) box.moveLeft(g.visible.left());
    }
    if (st.fitInsideVertically) {
        if (box.bottom() > g.visible.bottom()) box.moveBottom(g.visible.bottom());
        if (box.top() < g.visible.top()) box.moveTop(g.visible.top());
    }
    tip.box = box;
    tip.textRect = box.marginsRemoved(st.padding);
    g.tooltip = tip;
}

}  // namespace detail

std::optional<std::pair<int, int>> chartHitTest(const ChartDescription& d, const ChartGeometry& g,
                                                QPointF pos) {
    switch (d.kind) {
        case ChartKind::Bar: {
            const ChartRodShape* best = nullptr;
            // Hit rectangles may overlap, so the rod whose centre is nearest in x wins; on a tie
            // the earlier rod stays.
            for (const ChartRodShape& r : g.rods) {
                if (!r.hitRect.contains(pos)) continue;
                if (!best || std::abs(r.hitRect.center().x() - pos.x()) <
                                 std::abs(best->hitRect.center().x() - pos.x()))
                    best = &r;
            }
            if (best) return std::pair{best->group, best->rod};
            return std::nullopt;
        }
        case ChartKind::Line: {
            std::optional<std::pair<int, int>> best;
            // Starting at the slack makes it the limit as well: a dot must be less than 12 px away
            // in x to be taken. A dot with a NaN x fails both comparisons below and is passed
            // over.
            double bestDx = kSpotHitSlack;
            double bestDist = 0;
            if (!g.plot.adjusted(-kSpotHitSlack, -kSpotHitSlack, kSpotHitSlack, kSpotHitSlack)
                     .contains(pos))
                return std::nullopt;
            for (const ChartLineShape& line : g.lines) {
                for (size_t i = 0; i < line.dots.size(); ++i) {
                    const QPointF delta = line.dots[i] - pos;
                    const double dx = std::abs(delta.x());
                    const double dist = std::hypot(delta.x(), delta.y());
                    // Nearest in x; among points at the same x, the nearest one.
                    if (dx < bestDx || (best && dx == bestDx && dist < bestDist)) {
                        bestDx = dx;
                        bestDist = dist;
                        best = std::pair{line.line, static_cast<int>(i)};
                    }
                }
            }
            return best;
        }
        // Pie charts have a single series, so the first number is 0, and the second is the
        // section's own number rather than its position in g.sections.
        case ChartKind::Pie:
            for (const ChartSectionShape& s : g.sections)
                if (s.path.contains(pos)) return std::pair{0, s.section};
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace ui
