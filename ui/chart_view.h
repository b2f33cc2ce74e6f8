#pragma once
// ChartView paints a bar, line or pie chart from a ChartDescription (chart_description.h).
// Geometry comes from the pure computeChartGeometry (chart_geometry.h); the view only
// draws it, tracks the touched item and shows its tooltip.
//
// Interaction: pointing at a rod (its whole column inside the plot) or near a line point
// shows the tooltip (above a rising rod, below a hanging one, above a point unless there
// is no room; then moved inside the view as the style asks). Pressing does the same and
// emits barPressed/spotPressed/sectionPressed; a press and release inside the view emits
// clicked(). The view takes keyboard focus when touch is enabled: the arrow keys, Home
// and End move a highlight over the items in drawing order and show its tooltip, Enter
// or Space press it (and click), Escape hides it (before any Escape shortcut of the
// window sees the key). Repaints cover only the old and new
// tooltip areas.
//
// Accessibility: the accessible description holds one line per rod, point or pie section
// in drawing order, each the item's tooltip text with its line breaks turned into ", "
// (a pie section: its name and title).
//
// Sideways scrolling: with a scroll width wider than the view, the chart is laid out that
// wide and only the plot scrolls (a scroll bar under it, the horizontal wheel, and the
// keyboard highlight, which is kept in view); the left axis with its labels and title, and
// the labels of the extra lines, stay in place.

#include <QWidget>
#include <memory>

class QPainter;
class QScrollBar;
#include <optional>

#include "chart_description.h"
#include "chart_geometry.h"

namespace ui {

// An item of a chart: a rod (group, rod), a line point (line, point) or a pie section
// (0, section).
struct ChartItem {
    int series = -1;
    int index = -1;
    bool isValid() const { return series >= 0 && index >= 0; }
    friend bool operator==(const ChartItem&, const ChartItem&) = default;
};

class ChartView : public QWidget {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);
    explicit ChartView(ChartDescription description, QWidget* parent = nullptr);
    ~ChartView() override;

    // Replaces what is shown. With an animation duration set, the rods of a bar chart move
    // linearly from the values shown so far (matched by group and rod index) to the new
    // ones; rods that are new grow from their start value. Tooltips and the accessible
    // description always use the new values. A highlight that no longer exists is
    // dropped.
    void setDescription(ChartDescription description);
    const ChartDescription& description() const;

    // Duration of the value animation in milliseconds; 0 (the default) switches it off.
    void setAnimationDuration(int ms);
    int animationDuration() const;

    // The touched or keyboard-highlighted item and the text of its tooltip (empty when
    // none is shown).
    ChartItem highlightedItem() const;
    void setHighlightedItem(ChartItem item);  // invalid item: hide the tooltip
    QString tooltipText() const;

    // One line per item in drawing order (the accessible description, split).
    QStringList accessibleLines() const;

    // Geometry of the current frame for the view's size (for tests and screens): laid out
    // at the scroll width when the chart scrolls, in the chart's own coordinates.
    ChartGeometry currentGeometry() const;

    // The width the chart needs (0, the default: the view's width). When it is wider than
    // the view the plot scrolls sideways.
    void setScrollWidth(int width);
    int scrollWidth() const;
    // The scroll bar under a scrolling chart (hidden when the chart fits), and how far the
    // plot is scrolled, in pixels.
    QScrollBar* horizontalScrollBar() const;
    int scrollOffset() const;

    // The whole chart as described (no tooltip, not scrolled), at the scroll width when it
    // scrolls, and drawn into `painter` at that size (logical pixels).
    QSize fullSize() const;
    void renderChart(QPainter& painter) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void barPressed(int groupIndex, int rodIndex);
    void spotPressed(int lineIndex, int pointIndex);
    void sectionPressed(int sectionIndex);
    // A press and release inside the view (anywhere, on an item or not).
    void clicked();
    void highlightedItemChanged(ui::ChartItem item);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The size the chart is laid out at, and whether that is wider than the view.
    QSizeF layoutSize() const;
    bool scrolls() const;
    void updateScrollBar();
    void scrollToHighlight();
    // The item under a point of the view (the scrolled plot taken into account).
    ChartItem hitItemAt(QPointF pos) const;
    struct State;
    std::unique_ptr<State> m;
};

// Draws a chart exactly as ChartView draws it (vector shapes and text, no tooltip, no
// scrolling), laid out to fill `rect`, on any painter: a printer, a PDF page, an image.
// The painter's state is left as it was.
void paintChart(QPainter& painter, const ChartDescription& description, const QRectF& rect,
                const QFont& baseFont, const QColor& textColor);

// A legend entry: a small rounded colour swatch followed by the label (chart_legend.h
// has a legend row that wraps).
QWidget* makeChartLegendItem(const QString& label, const QColor& color, QWidget* parent = nullptr);

}  // namespace ui
