#pragma once
// A drop shadow that is blurred once per shape instead of on every paint.

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QtGlobal>

namespace ui {

// Draws as QGraphicsDropShadowEffect does with the same colour, blur radius and offset (its
// blur is made the same way; rounding leaves a level or two of difference). Qt's blurs the
// source's outline again on every paint, and a raised button repaints on every hover, press
// and focus change; this one keeps the coloured shadow of each outline (its size, pixel
// ratio and alpha channel) in a small cache that all such effects share, so buttons of one
// size blur once. Use on the UI thread only.
class CachedShadowEffect : public QGraphicsDropShadowEffect {
    Q_OBJECT
public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

    // How many shadows have been blurred in this process: lets tests see the cache at work.
    static quint64 shadowsBlurred();

protected:
    void draw(QPainter* painter) override;

private:
    // The shadow last drawn, and the source pixmap and settings it was found for: a paint
    // of an unchanged source (the parent repainting around it) skips even the look-up.
    struct Last {
        qint64 pixmapKey = 0;
        QRgb colour = 0;
        qreal radius = 0;
        QPointF offset;
        QImage shadow;
    };
    Last m_last;
};

}  // namespace ui
