#pragma once
// A chart legend made of widgets: colour swatches with labels, centred on one line and
// wrapping onto further centred lines when the width runs short.

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

namespace ui {

class ChartLegend : public QWidget {
    Q_OBJECT
public:
    explicit ChartLegend(QWidget* parent = nullptr);

    // Appends an entry (a makeChartLegendItem) at the end.
    void addItem(const QString& label, const QColor& color);
    int itemCount() const;
    QWidget* item(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Top-left corner of every item for the given width; returns the height used.
    int arrange(int width, std::vector<QPoint>* positions) const;

    std::vector<QWidget*> m_items;  // children of this widget
};

}  // namespace ui
