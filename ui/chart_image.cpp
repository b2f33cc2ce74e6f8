/*
 * Builds one picture in two passes over the same blocks: the first adds up the width and height of
 * title, subtitle, notes, legend, charts and optional widget, the second paints them top to bottom
 * with a running y. Both passes have to use the same fonts, gaps and conditions, since the image
 * is sized from the first and y is advanced by the second. Sizes are logical pixels throughout;
 * scale only enters when the image is created.
 */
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
constexpr int kNotePx = 14;
constexpr int kSwatch = 12;
constexpr int kLegendSpacing = 20;

// Takes the font by value, so the caller's font stays as it was. Pixel sizes keep the text in
// proportion to the pixel margins and gaps.
QFont sized(QFont f, int px, bool bold) {
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

}  // namespace

QImage chartImage(const QString& title, const QString& subtitle,
                  const std::vector<const ChartView*>& charts, qreal scale, QWidget* content,
                  const ChartImageNotes& notes) {
    // The first chart's font wins, then the widget's. Chart pointers are dereferenced unchecked,
    // so the list must hold no null.
    const QFont base = !charts.empty() ? charts.front()->font()
                       : content       ? content->font()
                                       : QFont();
    const QFont titleFont = sized(base, kTitlePx, true);
    const QFont subtitleFont = sized(base, kSubtitlePx, false);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subtitleFont);

    const QFont noteFont = sized(base, kNotePx, false);
    const QFontMetrics nm(noteFont);
    int width = std::max(tm.horizontalAdvance(title), sm.horizontalAdvance(subtitle));
    int height = tm.height();
    if (!subtitle.isEmpty()) height += 4 + sm.height();
    for (const QString& line : notes.lines) {
        width = std::max(width, nm.horizontalAdvance(line));
        height += 4 + nm.height();
    }
    int legendWidth = 0;
    // Spacing goes between entries only: labels 30 and 50 wide give 48, then 48 + 20 + 68 = 136.
    for (const auto& [label, colour] : notes.legend)
        legendWidth +=
            (legendWidth ? kLegendSpacing : 0) + kSwatch + 6 + nm.horizontalAdvance(label);
    if (!notes.legend.empty()) {
        width = std::max(width, legendWidth);
        height += kGap + nm.height();
    }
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
    // Rounded up so a fractional scale doesn't cut the last row or column: 301 logical pixels at
    // 1.5 become 452.
    QImage image(QSize(static_cast<int>(std::ceil(logical.width() * scale)),
                       static_cast<int>(std::ceil(logical.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // Must be set before the painter is opened, so that everything below can draw in logical
    // pixels.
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
    // Set even when there are no notes, because the legend labels are drawn with this font too.
    p.setFont(noteFont);
    for (const QString& line : notes.lines) {
        y += 4;
        p.setPen(QColor(0x42, 0x42, 0x42));
        p.drawText(QRect(kMargin, y, width, nm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nm.height();
    }
    if (!notes.legend.empty()) {
        y += kGap;
        int x = kMargin;
        p.setRenderHint(QPainter::Antialiasing);
        for (const auto& [label, colour] : notes.legend) {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(x, y + (nm.height() - kSwatch) / 2.0, kSwatch, kSwatch), 3, 3);
            x += kSwatch + 6;
            p.setPen(Qt::black);
            // The extra pixel only widens the text box; x moves on without it, in step with
            // legendWidth.
            p.drawText(QRect(x, y, nm.horizontalAdvance(label) + 1, nm.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, label);
            x += nm.horizontalAdvance(label) + kLegendSpacing;
        }
        y += nm.height();
    }
    p.setPen(Qt::black);
    for (const ChartView* chart : charts) {
        y += kGap;
        // The restore takes back the shift, so the next chart and the widget are placed from the
        // picture's own origin.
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
