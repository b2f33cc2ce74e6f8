// The chart widget: keeps the description, animates rod values, tracks the touched item
// and draws the geometry computed by computeChartGeometry.
#include "chart_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <utility>

namespace ui {
namespace {

using ItemKey = std::pair<int, int>;

// Shows one chart and turns pointer, wheel and key input into a highlighted item, signals and
// scrolling. setDescription stores the target and, for bars with a duration set, moves the shown
// values towards it; painting and hit tests use the shown values, while the item list and
// accessible texts come from the target. The laid-out geometry is cached and built on demand, so a
// change of size, font, scroll offset, values or highlight has to drop or rebuild it. The widget,
// renderChart and paintChart share drawChart, the latter two without scrolling or highlight.
std::optional<ItemKey> keyOf(ChartItem item) {
    if (!item.isValid()) return std::nullopt;
    return ItemKey{item.series, item.index};
}

ChartDescription interpolated(const ChartDescription& from, const ChartDescription& to, double t) {
    // Only the rods' ends move: their tooltips are the texts of the new description.
    ChartDescription d = to;
    // Rods are paired by position. A value going from 2 to 10 stands at 2 + 8 * 0.25 = 4 when t is
    // 0.25. A rod without a partner in `from` has its final values at once.
    for (size_t g = 0; g < d.bars.groups.size() && g < from.bars.groups.size(); ++g) {
        auto& rods = d.bars.groups[g].rods;
        const auto& fromRods = from.bars.groups[g].rods;
        for (size_t r = 0; r < rods.size() && r < fromRods.size(); ++r) {
            rods[r].fromY = fromRods[r].fromY + (rods[r].fromY - fromRods[r].fromY) * t;
            rods[r].toY = fromRods[r].toY + (rods[r].toY - fromRods[r].toY) * t;
        }
    }
    return d;
}

// Where the animation of `target` starts: rods that were shown keep their shown values,
// new rods start with no height at their start value.
ChartDescription animationStart(const ChartDescription& shown, const ChartDescription& target) {
    // Copying the target gives the start the same groups and rods, so interpolated finds a partner
    // for each of them.
    ChartDescription from = target;
    const bool hadBars = shown.kind == ChartKind::Bar;
    for (size_t g = 0; g < from.bars.groups.size(); ++g) {
        auto& rods = from.bars.groups[g].rods;
        for (size_t r = 0; r < rods.size(); ++r) {
            if (hadBars && g < shown.bars.groups.size() && r < shown.bars.groups[g].rods.size()) {
                // These are the values on screen, possibly halfway through an earlier animation,
                // so a new description continues from there without a jump.
                rods[r].fromY = shown.bars.groups[g].rods[r].fromY;
                rods[r].toY = shown.bars.groups[g].rods[r].toY;
            } else {
                rods[r].toY = rods[r].fromY;
            }
        }
    }
    return from;
}

// Region to repaint for the highlight of `item`: its tooltip box and its outline.
QRect highlightArea(const ChartGeometry& g, ChartItem item) {
    QRectF area;
    if (g.tooltip) area = g.tooltip->box;
    if (const ChartRodShape* rod = g.rodAt(item.series, item.index)) area |= rod->rect;
    for (const ChartLineShape& line : g.lines) {
        if (line.line != item.series || item.index < 0 ||
            item.index >= static_cast<int>(line.dots.size()))
            continue;
        const QPointF c = line.dots[static_cast<size_t>(item.index)];
        if (!std::isfinite(c.x()) || !std::isfinite(c.y())) continue;
        const double r = line.dotRadius + 2;
        area |= QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r);
    }
    for (const ChartSectionShape& s : g.sections)
        if (item.series == 0 && s.section == item.index) area |= s.path.boundingRect();
    // Rounded outwards, then widened by 4 px: drawChart puts the rod outline 2 px outside the rod
    // with a 2 px pen, which reaches 3 px out, and a smaller area would leave traces of it behind.
    return area.toAlignedRect().adjusted(-4, -4, 4, 4);
}

ChartItem hitItem(const ChartDescription& d, const ChartGeometry& g, QPointF pos) {
    if (const auto hit = chartHitTest(d, g, pos)) return {hit->first, hit->second};
    return {};
}

// The painter's origin moves to the text's centre so that the rotation turns around it; the
// rectangle and the plate are therefore moved by -center. A text centred at (50, 20) with its
// rectangle at (30, 12), 40 by 16, is drawn at (-20, -8). The shift is applied before the
// rotation, so it runs along the unturned axes.
void drawText(QPainter& p, const ChartTextItem& t, QPointF shift) {
    p.save();
    p.translate(t.center + shift);
    // The item's angle is in radians, while QPainter::rotate takes degrees.
    if (t.angle != 0) p.rotate(qRadiansToDegrees(t.angle));
    if (t.plate) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.plateColor);
        p.drawRoundedRect(t.plate->translated(-t.center), t.plateRadius, t.plateRadius);
    }
    p.setFont(t.font);
    p.setPen(t.color);
    p.drawText(t.rect.translated(-t.center), static_cast<int>(t.alignment | Qt::TextDontClip),
               t.text);
    p.restore();
}

// Texts that stay in place while the plot scrolls.
bool isFixedText(const ChartTextItem& t) {
    return t.role == ChartTextRole::LeftAxis || t.role == ChartTextRole::LineLabel;
}

// How a frame is drawn: the plot scrolled `offset` pixels to the left in a view
// `viewWidth` wide (offset 0 and the chart's own width when it does not scroll), with an
// outlined keyboard highlight when set.
struct Frame {
    double offset = 0;
    double viewWidth = 0;
    std::optional<ChartItem> outline;
    QColor outlineColor;
};

// Draws back to front: rods, lines, sections, horizontal lines, border, texts, keyboard outline,
// then the fixed parts of a scrolled chart, and the tooltip over everything.
void drawChart(QPainter& p, const ChartGeometry& g, const Frame& f) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool scrolled = f.viewWidth < g.bounds.width();

    // The scrolling part: right of the fixed left axis when the chart scrolls.
    p.save();
    // The clip is set before the translation below, so it stays put in the view while the plot
    // moves beneath it.
    if (scrolled)
        p.setClipRect(
            QRectF(g.plot.left(), g.bounds.top(), f.viewWidth - g.plot.left(), g.bounds.height()));
    p.translate(-f.offset, 0);

    // Rods beyond the fixed range are cut at the plot edge.
    p.save();
    // When scrolled, the plot clip has to intersect the view clip set above; replacing that clip
    // would let rods slide over the fixed left axis.
    p.setClipRect(g.plot, scrolled ? Qt::IntersectClip : Qt::ReplaceClip);
    for (const ChartRodShape& rod : g.rods) p.fillPath(rod.path, rod.color);
    p.restore();

    // Lines and dots beyond the fixed range are cut a little outside the plot, so dots on
    // its edges stay whole.
    p.save();
    // The widest dot or pen decides how far the clip reaches: with dots of radius 4 and a pen 3
    // wide it lies 5 px outside the plot.
    double reach = 0;
    for (const ChartLineShape& line : g.lines)
        reach = std::max({reach, line.dotRadius, line.pen.widthF()});
    p.setClipRect(g.plot.adjusted(-reach - 1, -reach - 1, reach + 1, reach + 1),
                  scrolled ? Qt::IntersectClip : Qt::ReplaceClip);
    for (const ChartLineShape& line : g.lines) {
        p.setPen(line.pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(line.path);
        if (!line.showDots) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(line.dotColor);
        for (const QPointF& c : line.dots)
            if (std::isfinite(c.x())) p.drawEllipse(c, line.dotRadius, line.dotRadius);
    }
    p.restore();

    p.setPen(Qt::NoPen);
    for (const ChartSectionShape& s : g.sections) p.fillPath(s.path, s.color);

    for (const ChartHorizontalLineShape& h : g.horizontalLines) {
        p.setPen(h.pen);
        p.drawLine(h.line);
    }
    if (g.border) {
        p.setPen(g.borderPen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(*g.border);
    }
    // In a scrolled chart the fixed texts are skipped here, where they would move with the plot,
    // and drawn after the restore below.
    for (const ChartTextItem& t : g.texts)
        if (!scrolled || !isFixedText(t)) drawText(p, t, {});

    // The keyboard highlight gets an outline so it can be found without a pointer.
    if (f.outline && f.outline->isValid()) {
        p.setPen(QPen(f.outlineColor, 2));
        p.setBrush(Qt::NoBrush);
        if (const ChartRodShape* rod = g.rodAt(f.outline->series, f.outline->index))
            p.drawRect(rod->rect.adjusted(-2, -2, 2, 2));
        for (const ChartLineShape& line : g.lines) {
            if (line.line != f.outline->series ||
                f.outline->index >= static_cast<int>(line.dots.size()))
                continue;
            const QPointF c = line.dots[static_cast<size_t>(f.outline->index)];
            const double r = line.dotRadius + 1.5;
            if (std::isfinite(c.x())) p.drawEllipse(c, r, r);
        }
    }
    // Drops the view clip and the scroll translation together, so what follows is in view
    // coordinates again.
    p.restore();

    if (scrolled) {
        // The fixed part: the left axis, the plot's left edge, and the line labels at the
        // right end of the part of the plot in view.
        if (g.border) {
            p.setPen(g.borderPen);
            p.drawLine(QLineF(g.border->topLeft(), g.border->bottomLeft()));
        }
        // Moves a label from the right end of the chart to the right end of the view: with a chart
        // 1000 wide in a view of 400 the shift is -600, and a label at 990 appears at 390.
        const QPointF toViewEnd(f.viewWidth - g.bounds.width(), 0);
        for (const ChartTextItem& t : g.texts) {
            if (t.role == ChartTextRole::LeftAxis) drawText(p, t, {});
            if (t.role == ChartTextRole::LineLabel) drawText(p, t, toViewEnd);
        }
    }

    if (g.tooltip) {
        const ChartTooltipShape& tip = *g.tooltip;
        p.save();
        // The box is in chart coordinates and needs the scroll offset, but the view clip is gone
        // by now, so the tooltip may overlap the fixed axis.
        p.translate(-f.offset, 0);
        p.setPen(Qt::NoPen);
        p.setBrush(tip.background);
        p.drawRoundedRect(tip.box, tip.radius, tip.radius);
        p.setPen(tip.textColor);
        p.setFont(tip.font);
        p.drawText(tip.textRect, Qt::AlignCenter | Qt::TextDontClip, tip.text);
        p.restore();
    }
}

}  // namespace

// `target` and `shown` differ only in rod values, and only while an animation runs. `highlight`
// names an item by series and index, so it outlives a change of geometry.
struct ChartView::State {
    ChartDescription target;  // as set by the screen
    ChartDescription shown;   // what is drawn now (rod values move while animating)
    ChartDescription animFrom;
    int animationMs = 0;
    QVariantAnimation* animation = nullptr;  // child of the view
    ChartItem highlight;
    bool highlightFromKeyboard = false;  // kept when the pointer leaves
    // Set by a left press and cleared by the matching release, which needs it to tell a click.
    bool pressed = false;
    // Empty means out of date; the next paint or hit test fills it again.
    std::optional<ChartGeometry> geometry;  // for the current size, font and highlight
    // The chart scrolls while this is greater than the widget's width, so 0 turns scrolling off.
    int scrollWidth = 0;
    QScrollBar* scrollBar = nullptr;  // child of the view
};

ChartView::ChartView(QWidget* parent) : QWidget(parent), m(std::make_unique<State>()) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m->animation = new QVariantAnimation(this);
    m->animation->setStartValue(0.0);
    m->animation->setEndValue(1.0);
    m->animation->setEasingCurve(QEasingCurve::Linear);
    m->scrollBar = new QScrollBar(Qt::Horizontal, this);
    m->scrollBar->setObjectName(QStringLiteral("ChartScrollBar"));
    m->scrollBar->setAccessibleName(QStringLiteral("Scroll the chart"));
    m->scrollBar->setFocusPolicy(Qt::NoFocus);  // the chart's own arrow keys scroll it
    m->scrollBar->hide();
    connect(m->scrollBar, &QScrollBar::valueChanged, this, [this] {
        // The offset is part of the visible rectangle given to the layout, which keeps the tooltip
        // inside it, so scrolling makes the geometry stale.
        m->geometry.reset();
        update();
    });
    connect(m->animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m->shown = interpolated(m->animFrom, m->target, v.toDouble());
        m->geometry.reset();
        update();
    });
    // Comes last because setDescription stops the animation, which has to exist by then.
    setDescription(ChartDescription{});
}

ChartView::ChartView(ChartDescription description, QWidget* parent) : ChartView(parent) {
    setDescription(std::move(description));
}

ChartView::~ChartView() = default;

void ChartView::setDescription(ChartDescription description) {
    // Stopping first keeps a running animation from ticking while its start and target are
    // replaced; `shown` stays at the values last reached.
    m->animation->stop();
    if (m->animationMs > 0 && description.kind == ChartKind::Bar) {
        // The start values are worked out before the description is moved from on the next line.
        m->animFrom = animationStart(m->shown, description);
        m->target = std::move(description);
        m->shown = m->animFrom;
        m->animation->setDuration(m->animationMs);
        m->animation->start();
    } else {
        m->target = std::move(description);
        m->shown = m->target;
    }
    // The highlight survives if the new chart still has an item with the same series and index;
    // otherwise it is cleared and listeners are told.
    const auto items = chartItems(m->target);
    if (const auto key = keyOf(m->highlight);
        key && std::find(items.begin(), items.end(), *key) == items.end()) {
        m->highlight = {};
        emit highlightedItemChanged(m->highlight);
    }
    // A chart that cannot be touched takes no keyboard focus, as its keys would do nothing.
    setFocusPolicy(m->target.touchEnabled ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleDescription(accessibleLines().join(QLatin1Char('\n')));
    m->geometry.reset();
    update();
}

const ChartDescription& ChartView::description() const { return m->target; }

// A negative duration counts as 0, which makes setDescription switch at once. A running animation
// keeps the duration it started with.
void ChartView::setAnimationDuration(int ms) { m->animationMs = std::max(0, ms); }

int ChartView::animationDuration() const { return m->animationMs; }

ChartItem ChartView::highlightedItem() const { return m->highlight; }

QString ChartView::tooltipText() const {
    if (!m->highlight.isValid()) return {};
    return chartTooltipText(m->target, m->highlight.series, m->highlight.index);
}

QStringList ChartView::accessibleLines() const {
    QStringList lines;
    for (const auto& [series, index] : chartItems(m->target))
        lines << chartAccessibleLine(m->target, series, index);
    return lines;
}

// The whole chart is laid out, not just the part in view. In a widget 400 wide with a scroll width
// of 1000 and an offset of 250, the layout is 1000 wide and the visible rectangle runs from 250 to
// 650.
ChartGeometry ChartView::currentGeometry() const {
    const QSizeF laid = layoutSize();
    const QRectF visible(scrollOffset(), 0, std::min<double>(width(), laid.width()), laid.height());
    return computeChartGeometry(m->shown, laid, font(), palette().color(QPalette::WindowText),
                                keyOf(m->highlight), visible);
}

QSizeF ChartView::layoutSize() const {
    if (!scrolls()) return QSizeF(size());
    const int bar = m->scrollBar->sizeHint().height();
    // The scroll bar takes its row from the chart's height; the minimum of 1 keeps the height
    // positive in a very low widget.
    return QSizeF(m->scrollWidth, std::max(1, height() - bar));
}

bool ChartView::scrolls() const { return m->scrollWidth > width(); }

void ChartView::setScrollWidth(int width) {
    m->scrollWidth = std::max(0, width);
    updateScrollBar();
    m->geometry.reset();
    update();
}

int ChartView::scrollWidth() const { return m->scrollWidth; }

QScrollBar* ChartView::horizontalScrollBar() const { return m->scrollBar; }

// A hidden scroll bar keeps its last value, so the offset is forced to 0 when the chart does not
// scroll.
int ChartView::scrollOffset() const { return scrolls() ? m->scrollBar->value() : 0; }

void ChartView::updateScrollBar() {
    const bool on = scrolls();
    if (on) {
        const int bar = m->scrollBar->sizeHint().height();
        m->scrollBar->setGeometry(0, height() - bar, width(), bar);
        // A scroll width of 1000 in a widget 400 wide gives offsets from 0 to 600, with a page of
        // 400. Setting the range also pulls an offset that has become too large back inside it.
        m->scrollBar->setRange(0, m->scrollWidth - width());
        m->scrollBar->setPageStep(width());
        m->scrollBar->setSingleStep(40);
    }
    m->scrollBar->setVisible(on);
}

// Moves the view just far enough to show the highlighted rod or dot with 24 px to spare, and
// leaves the offset alone if it is already in view.
void ChartView::scrollToHighlight() {
    if (!scrolls() || !m->highlight.isValid()) return;
    const ChartGeometry g =
        computeChartGeometry(m->shown, layoutSize(), font(), palette().color(QPalette::WindowText));
    QRectF item;
    if (const ChartRodShape* rod = g.rodAt(m->highlight.series, m->highlight.index))
        item = rod->rect;
    for (const ChartLineShape& line : g.lines) {
        if (line.line != m->highlight.series || m->highlight.index < 0 ||
            m->highlight.index >= static_cast<int>(line.dots.size()))
            continue;
        const QPointF c = line.dots[static_cast<size_t>(m->highlight.index)];
        // A dot has no extent, so a strip 40 px wide around it stands in for the item.
        if (std::isfinite(c.x())) item = QRectF(c.x() - 20, c.y(), 40, 1);
    }
    // Still null for a pie section, or for a point without a finite x; there is nothing to scroll
    // to.
    if (item.isNull()) return;
    // The part of the plot in view, in the chart's coordinates.
    const double left = g.plot.left() + scrollOffset();
    // The space right of the plot stays reserved at the view's end for the line labels. With the
    // plot from 50 to 980 in a chart 1000 wide, a view of 400 at offset 0 shows the plot from 50
    // to 380. An item from 500 to 540 needs 564 on the right, so the offset becomes 564 - 380 =
    // 184.
    const double right = scrollOffset() + width() - (g.bounds.width() - g.plot.right());
    const double margin = 24;
    int value = scrollOffset();
    if (item.left() - margin < left)
        value = static_cast<int>(std::floor(item.left() - margin - g.plot.left()));
    else if (item.right() + margin > right)
        value = static_cast<int>(std::ceil(item.right() + margin - (right - scrollOffset())));
    // The scroll bar limits the value to its range, and its valueChanged signal drops the geometry
    // and repaints.
    m->scrollBar->setValue(value);
}

// The full height is used, without taking off the scroll bar's row, because no bar is drawn in
// this picture.
QSize ChartView::fullSize() const { return QSize(std::max(width(), m->scrollWidth), height()); }

// Draws the target values, so a picture made during an animation shows the final rods. The view
// width equals the chart's width, which makes drawChart treat it as unscrolled.
void ChartView::renderChart(QPainter& painter) const {
    const QSizeF laid(fullSize());
    const ChartGeometry g =
        computeChartGeometry(m->target, laid, font(), palette().color(QPalette::WindowText));
    drawChart(painter, g, Frame{0, laid.width(), std::nullopt, {}});
}

void paintChart(QPainter& painter, const ChartDescription& description, const QRectF& rect,
                const QFont& baseFont, const QColor& textColor) {
    const ChartGeometry g = computeChartGeometry(description, rect.size(), baseFont, textColor);
    painter.save();
    // The geometry is laid out from (0, 0), so the painter is moved to the rectangle's corner
    // instead.
    painter.translate(rect.topLeft());
    drawChart(painter, g, Frame{0, rect.width(), std::nullopt, {}});
    painter.restore();
}

QSize ChartView::sizeHint() const {
    return m->target.kind == ChartKind::Pie ? QSize(200, 180) : QSize(480, 320);
}

QSize ChartView::minimumSizeHint() const { return {120, 100}; }

void ChartView::setHighlightedItem(ChartItem item) {
    const auto items = chartItems(m->target);
    // An item the chart does not have is treated as no item, which clears the highlight.
    if (const auto key = keyOf(item);
        !key || std::find(items.begin(), items.end(), *key) == items.end())
        item = {};
    // Cleared before the early return, so a pointer moving over an item chosen by key takes it
    // over. keyPressEvent must therefore set the flag after calling this method.
    m->highlightFromKeyboard = false;
    if (item == m->highlight) return;
    // Repaint only the old and the new tooltip areas.
    if (!m->geometry) m->geometry = currentGeometry();
    // The old area has to be taken from the old geometry, which holds the old tooltip box, before
    // the highlight changes.
    const QRect before = highlightArea(*m->geometry, m->highlight);
    m->highlight = item;
    // currentGeometry reads the highlight, so it has to run after the assignment.
    m->geometry = currentGeometry();
    // The areas are in chart coordinates and match the widget's only at offset 0, so a scrolling
    // chart is repainted whole.
    if (scrolls())
        update();
    else
        update(before | highlightArea(*m->geometry, m->highlight));
    emit highlightedItemChanged(m->highlight);
}

bool ChartView::event(QEvent* event) {
    // Escape hides a shown tooltip first; only then may it mean "back".
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m->highlight.isValid()) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press instead of
        // triggering a shortcut; keyPressEvent then clears the highlight.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ChartView::paintEvent(QPaintEvent*) {
    if (!m->geometry) m->geometry = currentGeometry();
    QPainter p(this);
    Frame frame{static_cast<double>(scrollOffset()),
                std::min<double>(width(), layoutSize().width()), std::nullopt,
                palette().color(QPalette::Highlight)};
    // Only a highlight set by key gets the outline, and only while the chart has focus.
    if (m->highlightFromKeyboard && hasFocus()) frame.outline = m->highlight;
    drawChart(p, *m->geometry, frame);
}

void ChartView::resizeEvent(QResizeEvent* event) {
    // The bar is placed and its range updated first, so the next layout reads an offset that fits
    // the new width.
    updateScrollBar();
    m->geometry.reset();
    QWidget::resizeEvent(event);
}

void ChartView::wheelEvent(QWheelEvent* event) {
    // Sideways wheels and Shift with the wheel scroll the plot; the plain wheel is left to
    // the screen (it may scroll vertically).
    const QPoint delta = event->angleDelta();
    if (scrolls() && (delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier))) {
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        // Qt reports 120 units for one notch of a common wheel. A delta of -120 with a single step
        // of 40 moves the plot 40 px further; a finer delta of -30 moves it 10. Multiplying first
        // keeps such small deltas from being rounded to 0.
        m->scrollBar->setValue(m->scrollBar->value() - steps * m->scrollBar->singleStep() / 120);
        event->accept();
        return;
    }
    QWidget::wheelEvent(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event) {
    if (m->target.touchEnabled) {
        if (!m->geometry) m->geometry = currentGeometry();
        // Over empty space the hit is an invalid item, so moving off an item clears the highlight.
        setHighlightedItem(hitItemAt(event->position()));
    }
    QWidget::mouseMoveEvent(event);
}

void ChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    m->pressed = true;
    if (!m->geometry) m->geometry = currentGeometry();
    const ChartItem item = hitItemAt(event->position());
    if (m->target.touchEnabled) setHighlightedItem(item);
    // The press signals do not depend on touchEnabled; that switch governs just the highlight.
    if (item.isValid()) {
        switch (m->target.kind) {
            case ChartKind::Bar:
                emit barPressed(item.series, item.index);
                break;
            case ChartKind::Line:
                emit spotPressed(item.series, item.index);
                break;
            case ChartKind::Pie:
                emit sectionPressed(item.index);
                break;
        }
    }
    event->accept();
}

void ChartView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Resets the flag whatever happens next. A click needs both a press that began on this widget
    // and a release inside it, so dragging out cancels it.
    const bool wasPressed = std::exchange(m->pressed, false);
    if (wasPressed && rect().contains(event->position().toPoint())) emit clicked();
    event->accept();
}

// Takes a position in the widget and adds the scroll offset to get chart coordinates. At an offset
// of 250, x = 100 in the view is x = 350 in the chart.
ChartItem ChartView::hitItemAt(QPointF pos) const {
    // The cache can be filled from this const method because constness does not pass through the
    // State pointer.
    if (!m->geometry) m->geometry = currentGeometry();
    if (scrolls()) {
        // Over the fixed axis or the scroll bar nothing is touched.
        if (pos.x() < m->geometry->plot.left() || pos.y() >= layoutSize().height()) return {};
        pos.rx() += scrollOffset();
    }
    return hitItem(m->shown, *m->geometry, pos);
}

void ChartView::leaveEvent(QEvent* event) {
    if (!m->highlightFromKeyboard) setHighlightedItem({});
    QWidget::leaveEvent(event);
}

// Walks through the items in the order chartItems lists them. Arrows, Home and End fall through to
// the common code at the end; the other keys return from inside the switch.
void ChartView::keyPressEvent(QKeyEvent* event) {
    const auto items = chartItems(m->target);
    if (items.empty() || !m->target.touchEnabled) return QWidget::keyPressEvent(event);
    const auto key = keyOf(m->highlight);
    const auto it = key ? std::find(items.begin(), items.end(), *key) : items.end();
    const int n = static_cast<int>(items.size());
    // -1 stands for no highlighted item.
    const int at = it == items.end() ? -1 : static_cast<int>(it - items.begin());
    int next = at;
    switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            // Without a highlight, forward keys start at the first item and backward keys at the
            // last: of 5 items, 0 and 4. At either end the highlight stays where it is instead of
            // wrapping round.
            next = at < 0 ? 0 : std::min(at + 1, n - 1);
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            next = at < 0 ? n - 1 : std::max(at - 1, 0);
            break;
        case Qt::Key_Home:
            next = 0;
            break;
        case Qt::Key_End:
            next = n - 1;
            break;
        case Qt::Key_Escape:
            // With nothing to hide, Escape is passed on so that it can act elsewhere.
            if (at < 0) return QWidget::keyPressEvent(event);
            setHighlightedItem({});
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Activating from the keyboard is a press and a click on the highlighted item.
            if (at >= 0) {
                const auto [series, index] = items[static_cast<size_t>(at)];
                if (m->target.kind == ChartKind::Bar) emit barPressed(series, index);
                if (m->target.kind == ChartKind::Line) emit spotPressed(series, index);
                if (m->target.kind == ChartKind::Pie) emit sectionPressed(index);
            }
            // Sent even when no item is highlighted, just as a mouse click on an empty part of the
            // chart is.
            emit clicked();
            return;
        default:
            return QWidget::keyPressEvent(event);
    }
    // `next` is a valid index here: the list is not empty, and each key that gets this far has set
    // it between 0 and n - 1.
    const auto [series, index] = items[static_cast<size_t>(next)];
    setHighlightedItem({series, index});
    // Has to follow setHighlightedItem, which clears the flag.
    m->highlightFromKeyboard = true;
    scrollToHighlight();
}

void ChartView::focusOutEvent(QFocusEvent* event) {
    // A highlight set by pointer stays when focus moves away; leaveEvent handles that one.
    if (m->highlightFromKeyboard) setHighlightedItem({});
    QWidget::focusOutEvent(event);
}

void ChartView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        // Text sizes follow the font and the default text colour follows the palette, so the
        // cached layout no longer fits.
        m->geometry.reset();
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace ui
