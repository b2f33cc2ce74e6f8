#include "ui/shadow_effect.h"

#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace ui {

namespace {

quint64 g_shadowsBlurred = 0;

// What makes two shadows the same picture.
struct ShadowKey {
    QSize size;  // device pixels
    qreal pixelRatio = 1;
    quint64 alphaHash = 0;
    QRgb colour = 0;
    qreal radius = 0;
    QPointF offset;
    bool operator==(const ShadowKey&) const = default;
};

// Recent shadows, the most recently used first. A screen's buttons come in a few sizes; a
// window being resized passes through many, and the limit keeps those from piling up.
constexpr std::size_t kCachedShadows = 8;
using ShadowCache = std::vector<std::pair<ShadowKey, QImage>>;
ShadowCache& shadowCache() {
    static ShadowCache cache;
    return cache;
}

// A hash of the alpha channel alone: hover, press and focus change a button's colours, not
// its outline. Four pixels' alphas are gathered into one word before mixing.
quint64 alphaHash(const QImage& image) {
    constexpr quint64 kAlphas = 0xFF000000FF000000ULL;
    constexpr quint64 kMultiplier = 0x9FB21C651E98DF25ULL;
    const auto mix = [](quint64 h, quint64 word) {
        return (std::rotl(h, 23) ^ word) * kMultiplier;
    };
    quint64 h = static_cast<quint64>(image.width()) << 32 | static_cast<quint32>(image.height());
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        int x = 0;
        for (; x + 4 <= image.width(); x += 4) {
            quint64 first = 0;
            quint64 second = 0;
            std::memcpy(&first, line + 4 * x, 8);
            std::memcpy(&second, line + 4 * x + 8, 8);
            h = mix(h, (first & kAlphas) | (second & kAlphas) >> 8);
        }
        for (; x < image.width(); ++x) {
            quint32 pixel = 0;
            std::memcpy(&pixel, line + 4 * x, 4);
            h = mix(h, pixel >> 24);
        }
    }
    return h ^ (h >> 31);
}

// The blur is a one-pole exponential filter run forward then back, first along every row,
// then down every column; the state carries over from the forward run into the backward
// one. A run along one line waits on each step, so eight lines are run side by side: their
// states do not wait for one another, and the fixed count lets the compiler vectorise.
constexpr int kLanes = 8;
int wholeLanes(int n) { return (n + kLanes - 1) / kLanes * kLanes; }

// Alphas as floats, `stride` to a row; the rows and columns past the picture stay zero so
// that the lanes always come in whole groups.
struct AlphaPlane {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<float> values;
    float* at(int x, int y) { return values.data() + static_cast<std::ptrdiff_t>(y) * stride + x; }
};

void smoothRows(AlphaPlane& plane, float weight) {
    for (int top = 0; top < plane.height; top += kLanes) {
        std::array<float, kLanes> z{};
        const auto step = [&](int x) {
            float* v = plane.at(x, top);
            for (std::size_t r = 0; r < kLanes; ++r) {
                float& value = v[static_cast<std::ptrdiff_t>(r) * plane.stride];
                z[r] += weight * (value - z[r]);
                value = z[r];
            }
        };
        for (int x = 0; x < plane.width; ++x) step(x);
        for (int x = plane.width - 2; x >= 0; --x) step(x);
    }
}

void smoothColumns(AlphaPlane& plane, float weight) {
    for (int left = 0; left < plane.width; left += kLanes) {
        std::array<float, kLanes> z{};
        const auto step = [&](int y) {
            float* v = plane.at(left, y);
            for (std::size_t c = 0; c < kLanes; ++c) {
                z[c] += weight * (v[c] - z[c]);
                v[c] = z[c];
            }
        };
        for (int y = 0; y < plane.height; ++y) step(y);
        for (int y = plane.height - 2; y >= 0; --y) step(y);
    }
}

// Where a row or column of the picture samples the plane when the plane has half its
// resolution: between two plane pixels, weighted like a smooth 2x scaling.
struct Sample {
    int first = 0;
    int second = 0;
    float weight = 0;  // of `second`
};
std::vector<Sample> samples(int count, int planeCount, int scale) {
    std::vector<Sample> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float at =
            std::clamp((static_cast<float>(i) + 0.5f) / static_cast<float>(scale) - 0.5f, 0.0f,
                       static_cast<float>(planeCount - 1));
        const int first = static_cast<int>(at);
        out[static_cast<std::size_t>(i)] = {first, std::min(first + 1, planeCount - 1),
                                            at - static_cast<float>(first)};
    }
    return out;
}

// The shadow of `source` (premultiplied ARGB, in device pixels): its alpha moved by `shift`,
// blurred, and painted in `colour`, the size of `source`. The blur is the one Qt's drop
// shadow uses: a wide one runs at half the resolution (a quarter of the pixels, and the
// look Qt's has) and is scaled back smoothly; the exponential filter's weight makes what an
// opaque pixel leaves `radius` pixels away 2/255 of it.
QImage makeShadow(const QImage& source, QPoint shift, qreal radius, QColor colour) {
    const int width = source.width();
    const int height = source.height();
    const int scale = radius >= 4 && width >= 2 && height >= 2 ? 2 : 1;
    AlphaPlane plane{width / scale, height / scale, wholeLanes(width / scale), {}};
    plane.values.resize(static_cast<std::size_t>(plane.stride) *
                        static_cast<std::size_t>(wholeLanes(plane.height)));
    const int halving = scale == 2 ? 1 : 0;  // a shift, not a division, in the loop
    const float share = 1.0f / static_cast<float>(scale * scale);
    const int right = std::min(plane.width * scale, width + shift.x());
    for (int y = std::max(0, shift.y()); y < std::min(plane.height * scale, height + shift.y());
         ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(source.constScanLine(y - shift.y()));
        float* to = plane.at(0, y >> halving);
        for (int x = std::max(0, shift.x()); x < right; ++x)
            to[x >> halving] += share * static_cast<float>(qAlpha(from[x - shift.x()]));
    }
    const qreal planeRadius = radius / scale;
    const float weight =
        planeRadius > 0 ? 1.0f - std::pow(2.0f / 255.0f, 1.0f / static_cast<float>(planeRadius))
                        : 1.0f;
    smoothRows(plane, weight);
    smoothColumns(plane, weight);

    // Every alpha the blur can leave, already in the colour.
    std::array<QRgb, 256> tint{};
    for (int a = 0; a < 256; ++a)
        tint[static_cast<std::size_t>(a)] = qPremultiply(
            qRgba(colour.red(), colour.green(), colour.blue(), (a * colour.alpha() + 127) / 255));
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    shadow.setDevicePixelRatio(source.devicePixelRatio());
    // An odd last row or column, past the halved plane, repeats the one before it.
    const std::vector<Sample> columns = samples(width, plane.width, scale);
    const std::vector<Sample> rows = samples(height, plane.height, scale);
    std::vector<float> line(static_cast<std::size_t>(plane.width));  // between two plane rows
    for (int y = 0; y < height; ++y) {
        const Sample& row = rows[static_cast<std::size_t>(y)];
        const float* above = plane.at(0, row.first);
        const float* below = plane.at(0, row.second);
        for (std::size_t x = 0; x < line.size(); ++x)
            line[x] = above[x] + row.weight * (below[x] - above[x]);
        auto* to = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const Sample& c = columns[x];
            const auto first = static_cast<std::size_t>(c.first);
            const auto second = static_cast<std::size_t>(c.second);
            const float a = line[first] + c.weight * (line[second] - line[first]);
            // Only alphas of 0 to 255 are mixed: rounding alone can pass 255, nothing goes below 0.
            const int alpha = static_cast<int>(std::min(a, 255.0f) + 0.5f);
            to[x] = tint[static_cast<std::size_t>(alpha)];
        }
    }
    return shadow;
}

// The shadow of `pixmap` from the cache, made and kept there when missing.
QImage shadowFor(const QPixmap& pixmap, const QColor& colour, qreal radius, QPointF offset) {
    QImage source = pixmap.toImage();  // shares the pixels of a raster pixmap
    if (source.format() != QImage::Format_ARGB32_Premultiplied)
        source.convertTo(QImage::Format_ARGB32_Premultiplied);
    const ShadowKey key{
        source.size(), pixmap.devicePixelRatio(), alphaHash(source), colour.rgba(), radius, offset};
    ShadowCache& cache = shadowCache();
    const auto hit = std::find_if(cache.begin(), cache.end(),
                                  [&key](const auto& entry) { return entry.first == key; });
    if (hit != cache.end()) {
        std::rotate(cache.begin(), hit, hit + 1);
        return cache.front().second;
    }
    // The offset is in logical pixels, like the widget's; the pixmap is in device pixels.
    const qreal ratio = pixmap.devicePixelRatio();
    const QPoint shift(qRound(offset.x() * ratio), qRound(offset.y() * ratio));
    QImage shadow = makeShadow(source, shift, radius, colour);
    ++g_shadowsBlurred;
    cache.insert(cache.begin(), {key, shadow});
    if (cache.size() > kCachedShadows) cache.pop_back();
    return shadow;
}

}  // namespace

quint64 CachedShadowEffect::shadowsBlurred() { return g_shadowsBlurred; }

void CachedShadowEffect::draw(QPainter* painter) {
    const qreal radius = blurRadius();
    const QPointF shadowOffset = offset();
    if (radius <= 0 && shadowOffset.isNull()) {
        drawSource(painter);
        return;
    }
    // In device coordinates, as Qt's own shadow: the pixmap is drawn without scaling.
    QPoint at;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &at, PadToEffectiveBoundingRect);
    if (pixmap.isNull()) return;
    const QColor colour = color();
    if (pixmap.cacheKey() != m_last.pixmapKey || colour.rgba() != m_last.colour ||
        radius != m_last.radius || shadowOffset != m_last.offset) {
        m_last = {pixmap.cacheKey(), colour.rgba(), radius, shadowOffset,
                  shadowFor(pixmap, colour, radius, shadowOffset)};
    }
    const QTransform restore = painter->worldTransform();
    painter->setWorldTransform(QTransform());
    painter->drawImage(at, m_last.shadow);
    painter->drawPixmap(at, pixmap);
    painter->setWorldTransform(restore);
}

}  // namespace ui
