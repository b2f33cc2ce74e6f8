// Legend entries and the wrapping legend row.
#include "chart_legend.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <algorithm>

#include "chart_view.h"

namespace ui {
namespace {

// Builds a row of swatch-and-label widgets that wraps when the width runs short and centres each
// line. One calculation over the items' size hints, arrange, yields both the positions applied by
// addItem and resizeEvent and the height reported through heightForWidth, so the height asked of a
// layout matches what is placed. The entries belong to their Qt parent, the legend, which keeps
// plain pointers to them in the order they were added.
constexpr int kItemSpacing = 16;
constexpr int kLineSpacing = 4;

// A small rounded colour square.
class ChartSwatch : public QWidget {
public:
    ChartSwatch(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    QColor m_color;
};

}  // namespace

QWidget* makeChartLegendItem(const QString& label, const QColor& color, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new ChartSwatch(color, item));
    layout->addWidget(new QLabel(label, item));
    item->setAccessibleName(label);
    return item;
}

ChartLegend::ChartLegend(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChartLegend::addItem(const QString& label, const QColor& color) {
    QWidget* entry = makeChartLegendItem(label, color, this);
    m_items.push_back(entry);
    // A child created after its parent became visible stays hidden until it is shown explicitly.
    entry->show();
    updateGeometry();
    std::vector<QPoint> positions;
    // Place everything now, as a new entry need not change the legend's own size and so may bring
    // no resizeEvent. Earlier entries move too, because their line is centred again.
    arrange(width(), &positions);
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(QRect(positions[i], m_items[i]->sizeHint()));
}

int ChartLegend::itemCount() const { return static_cast<int>(m_items.size()); }

QWidget* ChartLegend::item(int index) const {
    return index >= 0 && index < itemCount() ? m_items[static_cast<size_t>(index)] : nullptr;
}

// Items 100, 80 and 60 wide in a width of 200: the first two take 100 + 16 + 80 = 196 and share a
// line starting at x = 2; adding the third would need 272, so it gets its own line at x = 70. With
// items 20 high the result is 20 + 4 + 20 = 44. An empty legend gives 0.
int ChartLegend::arrange(int width, std::vector<QPoint>* positions) const {
    // Fill lines left to right, then centre each line in the width.
    struct Line {
        size_t first = 0, count = 0;
        int width = 0, height = 0;
    };
    std::vector<Line> lines;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const QSize s = m_items[i]->sizeHint();
        if (lines.empty() ||
            (lines.back().count > 0 && lines.back().width + kItemSpacing + s.width() > width)) {
            // The line starts with a count of 0 so that the code below adds its first item without
            // spacing. An item wider than the whole width still gets a line, and x is then held at
            // 0.
            lines.push_back({i, 0, 0, 0});
        }
        Line& line = lines.back();
        line.width += (line.count > 0 ? kItemSpacing : 0) + s.width();
        line.height = std::max(line.height, s.height());
        ++line.count;
    }
    int y = 0;
    if (positions) positions->assign(m_items.size(), QPoint());
    for (size_t l = 0; l < lines.size(); ++l) {
        if (l > 0) y += kLineSpacing;
        int x = std::max(0, (width - lines[l].width) / 2);
        for (size_t i = lines[l].first; i < lines[l].first + lines[l].count; ++i) {
            const QSize s = m_items[i]->sizeHint();
            if (positions) (*positions)[i] = QPoint(x, y + (lines[l].height - s.height()) / 2);
            x += s.width() + kItemSpacing;
        }
        y += lines[l].height;
    }
    return y;
}

// The preferred size is one unwrapped line.
QSize ChartLegend::sizeHint() const {
    int w = 0, h = 0;
    for (const QWidget* item : m_items) {
        w += (w > 0 ? kItemSpacing : 0) + item->sizeHint().width();
        h = std::max(h, item->sizeHint().height());
    }
    return {w, h};
}

// The narrowest useful width is the widest item; the height is what the wrapped lines need at that
// width.
QSize ChartLegend::minimumSizeHint() const {
    int w = 0;
    for (const QWidget* item : m_items) w = std::max(w, item->sizeHint().width());
    return {w, heightForWidth(w)};
}

bool ChartLegend::hasHeightForWidth() const { return true; }

int ChartLegend::heightForWidth(int width) const { return arrange(width, nullptr); }

void ChartLegend::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    std::vector<QPoint> positions;
    arrange(width(), &positions);
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(QRect(positions[i], m_items[i]->sizeHint()));
}

}  // namespace ui
