#include "ui/shadow_effect.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <vector>

#include "ui/theme.h"

namespace {

// An opaque shape on a transparent widget, as a themed button paints its rounded box.
enum class Outline { RoundedBox, Ellipse, Square };

class Shape : public QWidget {
public:
    Shape(Outline outline, QWidget* parent) : QWidget(parent), m_outline(outline) {}
    void setOutline(Outline outline) {
        m_outline = outline;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x7F, 0xBD, 0xB6));
        switch (m_outline) {
            case Outline::RoundedBox:
                p.drawRoundedRect(rect(), 20, 20);
                break;
            case Outline::Ellipse:
                p.drawEllipse(rect());
                break;
            case Outline::Square:
                p.fillRect(rect(), p.brush());
                break;
        }
    }

private:
    Outline m_outline;
};

// Not the theme's shadow: any colour, radius and offset must come out as Qt draws them.
void giveShadow(QWidget* w, QGraphicsDropShadowEffect* shadow) {
    shadow->setColor(QColor(0x21, 0x96, 0xF3, 140));
    shadow->setBlurRadius(9);
    shadow->setOffset(2, 4);
    w->setGraphicsEffect(shadow);
}

struct Placed {
    Outline outline;
    QRect geometry;
};

// Shapes on a white page, each with a shadow: the cached one or Qt's own.
class Scene {
public:
    Scene(const std::vector<Placed>& shapes, bool cached) {
        m_page.resize(900, 420);
        m_page.setAutoFillBackground(true);
        QPalette pal = m_page.palette();
        pal.setColor(QPalette::Window, Qt::white);
        m_page.setPalette(pal);
        for (const Placed& s : shapes) {
            auto* shape = new Shape(s.outline, &m_page);
            shape->setGeometry(s.geometry);
            giveShadow(shape, cached ? new ui::CachedShadowEffect(shape)
                                     : new QGraphicsDropShadowEffect(shape));
            m_shapes.push_back(shape);
        }
    }
    Shape& shape(std::size_t i) { return *m_shapes.at(i); }
    QImage render(qreal dpr) {
        QImage image(m_page.size() * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::white);
        m_page.render(&image);
        return image;
    }

private:
    QWidget m_page;
    std::vector<Shape*> m_shapes;
};

// The largest difference of any channel of any pixel, and where it is.
struct Difference {
    int most = 0;
    QPoint at;
};
Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    if (a.size() != b.size()) return {255, {}};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q))});
            if (most > d.most) d = {most, {x, y}};
        }
    return d;
}

// Rounding leaves a level or two between the two blurs; a shadow of another outline, size
// or offset differs by tens.
constexpr int kTolerance = 4;

// How much darker than the white page the shadow leaves a pixel.
int shade(const QImage& image, QPoint p) { return 255 - qRed(image.pixel(p)); }

TEST(CachedShadowEffect, EachShapeGetsTheShadowQtWouldDraw) {
    // Two outlines of one size: a cache that told shapes apart by size alone would give one
    // of them the other's shadow.
    const std::vector<Placed> shapes{{Outline::RoundedBox, {30, 20, 716, 90}},
                                     {Outline::Ellipse, {30, 140, 716, 90}},
                                     {Outline::RoundedBox, {30, 260, 300, 60}},
                                     {Outline::Square, {400, 260, 120, 120}}};
    for (const qreal dpr : {1.0, 2.0}) {
        Scene cached(shapes, true);
        Scene qt(shapes, false);
        const QImage mine = cached.render(dpr);
        const QImage theirs = qt.render(dpr);
        const Difference d = difference(mine, theirs);
        EXPECT_LE(d.most, kTolerance) << "at " << d.at.x() << "," << d.at.y() << " dpr " << dpr;
        // Below every shape its shadow shows.
        for (const Placed& s : shapes) {
            const QPoint below =
                (s.geometry.center() + QPoint(0, s.geometry.height() / 2 + 3)) * dpr;
            EXPECT_GE(shade(mine, below), 20) << "dpr " << dpr;
        }
        // Painted again, from the kept shadows, nothing changes.
        EXPECT_EQ(difference(cached.render(dpr), mine).most, 0);
    }
}

TEST(CachedShadowEffect, AResizedOrReshapedShapeGetsItsNewShadow) {
    Scene cached({{Outline::RoundedBox, {40, 40, 400, 80}}}, true);
    Scene qt({{Outline::RoundedBox, {40, 40, 400, 80}}}, false);
    const QImage before = cached.render(1);
    ASSERT_LE(difference(before, qt.render(1)).most, kTolerance);

    struct Change {
        const char* what;
        QSize size;
        Outline outline;
    };
    for (const Change& c : {Change{"taller", {400, 140}, Outline::RoundedBox},
                            Change{"narrower", {250, 140}, Outline::RoundedBox},
                            Change{"another outline", {250, 140}, Outline::Ellipse},
                            Change{"back as first", {400, 80}, Outline::RoundedBox}}) {
        for (Scene* scene : {&cached, &qt}) {
            scene->shape(0).resize(c.size);
            scene->shape(0).setOutline(c.outline);
        }
        const QImage after = cached.render(1);
        const Difference d = difference(after, qt.render(1));
        EXPECT_LE(d.most, kTolerance) << c.what << " at " << d.at.x() << "," << d.at.y();
    }
    // Back at the first size and outline, the first shadow is drawn again.
    EXPECT_GE(shade(before, QPoint(240, 40 + 80 + 3)), 20);
    EXPECT_EQ(difference(cached.render(1), before).most, 0);
}

TEST(CachedShadowEffect, ButtonsOfOneSizeShareOneShadowThroughTheirStates) {
    ui::theme::install(*qApp);
    QWidget window;
    window.resize(800, 300);
    // A size no other test uses, so that this shadow is not in the cache yet.
    std::vector<QPushButton*> buttons;
    for (const char* text : {"Aggregated Data", "Individual Data"}) {
        QPushButton* b = ui::theme::makeButton(QString::fromLatin1(text),
                                               ui::theme::ButtonKind::Raised, &window);
        b->setFixedSize(613, 77);
        b->move(20, 20 + 130 * static_cast<int>(buttons.size()));
        ASSERT_NE(qobject_cast<QGraphicsDropShadowEffect*>(b->graphicsEffect()), nullptr);
        buttons.push_back(b);
    }
    const quint64 before = ui::CachedShadowEffect::shadowsBlurred();
    const QImage first = window.grab().toImage();
    EXPECT_EQ(ui::CachedShadowEffect::shadowsBlurred(), before + 1);

    // Pressed and disabled buttons change colour, not outline: no blur again, and the
    // shadow below them stays as it was.
    buttons[0]->setDown(true);
    buttons[1]->setEnabled(false);
    const QImage changed = window.grab().toImage();
    EXPECT_EQ(ui::CachedShadowEffect::shadowsBlurred(), before + 1);
    for (QPushButton* b : buttons) {
        const QPoint below(b->geometry().center().x(), b->geometry().bottom() + 4);
        EXPECT_EQ(changed.pixel(below), first.pixel(below));
        EXPECT_NE(first.pixel(below), first.pixel(below + QPoint(0, 30)));  // a shadow is there
    }
    EXPECT_NE(changed.pixel(buttons[0]->geometry().center()),
              first.pixel(buttons[0]->geometry().center()));  // the button itself did change
    qApp->setStyleSheet(QString());
}

}  // namespace
