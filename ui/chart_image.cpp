#include "chart_image.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "chart_view.h"

namespace ui {
namespace {

constexpr int kMargin = 24;
constexpr int kTitlePx = 22;
constexpr int kSubtitlePx = 16;
constexpr int kGap = 12;

QFont sized(QFont f, int px, bool bold) {
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

}  // namespace

QImage chartImage(const QString& title, const QString& subtitle,
                  const std::vector<const ChartView*>& charts, qreal scale, QWidget* content) {
    const QFont base = !charts.empty() ? charts.front()->font()
                       : content       ? content->font()
                                       : QFont();
    const QFont titleFont = sized(base, kTitlePx, true);
    const QFont subtitleFont = sized(base, kSubtitlePx, false);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subtitleFont);

    int width = std::max(tm.horizontalAdvance(title), sm.horizontalAdvance(subtitle));
    int height = tm.height();
    if (!subtitle.isEmpty()) height += 4 + sm.height();
    for (const ChartView* chart : charts) {
        const QSize size = chart->fullSize();
        width = std::max(width, size.width());
        height += kGap + size.height();
    }
    // A widget stretched to fill its window leaves out the empty room below what it needs.
    const QSize contentSize =
        content ? QSize(content->width(), std::min(content->height(), content->sizeHint().height()))
                : QSize();
    if (content) {
        width = std::max(width, contentSize.width());
        height += kGap + contentSize.height();
    }
    const QSize logical(width + 2 * kMargin, height + 2 * kMargin);
    QImage image(QSize(static_cast<int>(std::ceil(logical.width() * scale)),
                       static_cast<int>(std::ceil(logical.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);

    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::black);
    int y = kMargin;
    p.setFont(titleFont);
    p.drawText(QRect(kMargin, y, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += tm.height();
    if (!subtitle.isEmpty()) {
        y += 4;
        p.setFont(subtitleFont);
        p.drawText(QRect(kMargin, y, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   subtitle);
        y += sm.height();
    }
    for (const ChartView* chart : charts) {
        y += kGap;
        p.save();
        p.translate(kMargin, y);
        chart->renderChart(p);
        p.restore();
        y += chart->fullSize().height();
    }
    if (content) {
        y += kGap;
        // Without its window background: the picture's paper stays white.
        content->render(&p, QPoint(kMargin, y), QRegion(QRect(QPoint(0, 0), contentSize)),
                        QWidget::DrawChildren);
    }
    return image;
}

}  // namespace ui
