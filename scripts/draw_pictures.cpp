// Draws the three pictures of the home, visualisation and data management screens
// (assets/images/main.png, vis.png, import.png) and the window icon (icon.png).
// Not part of the build; run by hand:
//
//   g++ -std=c++20 -fPIC scripts/draw_pictures.cpp $(pkg-config --cflags --libs Qt6Gui)
//   -o /tmp/draw_pictures && QT_QPA_PLATFORM=offscreen /tmp/draw_pictures .
//
// The argument is the repository root (for the fonts and the output folder).

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstdio>

namespace {

// Each picture is painted on a transparent image by one QPainter, and main saves the results as
// PNG files. Coordinates are pixels from the top left with y growing downwards. Later shapes cover
// earlier ones, so the order of the calls is the depth order: shadows and the backdrop come first,
// and the box is split in two so that a sheet can go between its halves. The helpers share the
// painter's pen and brush and leave them changed, so a caller has to set both again before it
// draws shapes of its own.
constexpr int kWidth = 1200;
constexpr int kHeight = 520;

const QColor kTeal(0x7F, 0xBD, 0xB6);
const QColor kTealDark(0x4E, 0x96, 0x8E);
const QColor kPeach(0xE9, 0xBF, 0xA7);
const QColor kPeachDark(0xC9, 0x8F, 0x70);
const QColor kNavy(0x33, 0x66, 0x99);
const QColor kMale(0x2F, 0x6F, 0xB2);
const QColor kFemale(0x9B, 0x51, 0xE0);
const QColor kInk(0x26, 0x3A, 0x4A);
const QColor kLine(0xC9, 0xD6, 0xD2);

// The fill is needed because a new QImage of a given size holds uninitialised pixels.
// Premultiplied ARGB keeps the alpha channel and is the format QPainter blends into fastest.
QImage canvas() {
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

void prepare(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// The soft light shape every picture stands on.
void backdrop(QPainter& p) {
    // White at alpha 150 stays translucent in the saved file, so whatever the picture is shown on
    // shines through. The shape is 460 high with corner radius 200, which leaves 60 pixels of
    // straight edge at each side.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawRoundedRect(QRectF(40, 30, kWidth - 80, kHeight - 60), 200, 200);
    p.setBrush(QColor(0x7F, 0xBD, 0xB6, 40));
    p.drawEllipse(QPointF(160, 110), 70, 70);
    p.drawEllipse(QPointF(1080, 420), 90, 90);
}

// The point is the centre of the ellipse and w its full width, because drawEllipse takes radii. A
// w of 180 gives radii 90 and 20, so half of the shadow lies below y.
void groundShadow(QPainter& p, double x, double y, double w) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x3A, 0x4A, 35));
    p.drawEllipse(QPointF(x, y), w / 2, w / 9);
}

// A card with a faint shadow.
void card(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x3A, 0x4A, 30));
    p.drawRoundedRect(r.translated(0, 8), 22, 22);
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, 22, 22);
}

// A star with four points: the curves run from tip to tip with the centre as control point, which
// pulls the sides inwards. The middle of a side is r/4 from the centre in x and in y, where a
// straight side would have r/2.
void sparkle(QPainter& p, QPointF c, double r, const QColor& color) {
    QPainterPath s;
    s.moveTo(c.x(), c.y() - r);
    s.quadTo(c.x(), c.y(), c.x() + r, c.y());
    s.quadTo(c.x(), c.y(), c.x(), c.y() + r);
    s.quadTo(c.x(), c.y(), c.x() - r, c.y());
    s.quadTo(c.x(), c.y(), c.x(), c.y() - r);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(s);
}

// The outline starts at the bottom tip, runs up the left side to the notch and comes back mirrored
// on the right. The curves stay inside their control points, so the heart is about as wide and as
// high as size. It reaches about 0.44 of size above c and 0.55 below.
QPainterPath heart(QPointF c, double size) {
    QPainterPath h;
    const double s = size;
    h.moveTo(c.x(), c.y() + s * 0.55);
    h.cubicTo(c.x() - s * 0.9, c.y() - s * 0.05, c.x() - s * 0.45, c.y() - s * 0.75, c.x(),
              c.y() - s * 0.3);
    h.cubicTo(c.x() + s * 0.45, c.y() - s * 0.75, c.x() + s * 0.9, c.y() - s * 0.05, c.x(),
              c.y() + s * 0.55);
    return h;
}

// One figure for drawStudent, which scales the body parts from the height. drawMain fills it by
// position, so the order of the fields matters: three colours and two flags follow each other, and
// a swap would still compile.
struct Student {
    double x;       // centre
    double height;  // ground to top of head
    QColor top;
    QColor skin;
    QColor hair;
    bool longHair;
    bool waving;
};

void drawStudent(QPainter& p, const Student& s, double ground) {
    const double h = s.height;
    const double headR = h * 0.12;
    const double bodyW = h * 0.34;
    const double bodyTop = ground - h * 0.66;
    // The head sinks a little into the body, so no neck is needed. With h = 330 the radius is 39.6
    // and the centre 33.66 above bodyTop, so the chin ends 5.94 below it. The head is painted
    // after the body and hides that edge.
    const double headCy = bodyTop - headR * 0.85;
    groundShadow(p, s.x, ground, bodyW * 1.7);

    // Legs.
    p.setPen(QPen(kInk, h * 0.07, Qt::SolidLine, Qt::RoundCap));
    // The legs start 0.3 h above the ground while the body reaches down to 0.26 h, so the body,
    // painted later, covers their upper ends.
    p.drawLine(QPointF(s.x - bodyW * 0.2, ground - h * 0.3), QPointF(s.x - bodyW * 0.22, ground - 6));
    p.drawLine(QPointF(s.x + bodyW * 0.2, ground - h * 0.3), QPointF(s.x + bodyW * 0.22, ground - 6));

    // Long hair falls behind the body.
    if (s.longHair) {
        // The hair is 2.3 head radii wide and shows 0.15 of a radius on both sides of the head.
        // The body is wider and covers most of what hangs below the shoulders.
        p.setPen(Qt::NoPen);
        p.setBrush(s.hair);
        p.drawRoundedRect(QRectF(s.x - headR * 1.15, headCy - headR * 0.9, headR * 2.3, headR * 2.9),
                          headR, headR);
    }

    // Arms.
    p.setPen(QPen(s.skin, h * 0.055, Qt::SolidLine, Qt::RoundCap));
    // The arms begin 0.42 of the body width from the centre, inside its half width of 0.5, so the
    // body painted next hides where they start.
    const QPointF shoulderL(s.x - bodyW * 0.42, bodyTop + h * 0.08);
    const QPointF shoulderR(s.x + bodyW * 0.42, bodyTop + h * 0.08);
    p.drawLine(shoulderL, QPointF(s.x - bodyW * 0.62, bodyTop + h * 0.34));
    // Waving lifts just the arm on the right of the picture: subtracting from bodyTop puts the
    // hand above the shoulder, at about the height of the head's centre.
    if (s.waving)
        p.drawLine(shoulderR, QPointF(s.x + bodyW * 0.85, bodyTop - h * 0.12));
    else
        p.drawLine(shoulderR, QPointF(s.x + bodyW * 0.62, bodyTop + h * 0.34));

    // Body.
    p.setPen(Qt::NoPen);
    p.setBrush(s.top);
    p.drawRoundedRect(QRectF(s.x - bodyW / 2, bodyTop, bodyW, h * 0.40), bodyW * 0.4, bodyW * 0.4);

    // Head and face.
    p.setBrush(s.skin);
    p.drawEllipse(QPointF(s.x, headCy), headR, headR);
    p.setBrush(s.hair);
    QPainterPath hair;
    // Qt counts angles counterclockwise from three o'clock, so starting at 180 with a sweep of
    // -180 goes from the left over the top to the right. The curve back is bent upwards and forms
    // the fringe. It stays at or above the head's centre line, clear of the eyes below it.
    hair.moveTo(s.x - headR * 1.02, headCy);
    hair.arcTo(QRectF(s.x - headR * 1.05, headCy - headR * 1.1, headR * 2.1, headR * 2.1), 180, -180);
    hair.quadTo(s.x + headR * 0.2, headCy - headR * 0.55, s.x - headR * 1.02, headCy);
    p.drawPath(hair);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(s.x - headR * 0.36, headCy + headR * 0.12), headR * 0.09, headR * 0.09);
    p.drawEllipse(QPointF(s.x + headR * 0.36, headCy + headR * 0.12), headR * 0.09, headR * 0.09);
    p.setPen(QPen(kInk, headR * 0.09, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree. From 200 degrees, 140 more lead to 340 by way of 270,
    // the lowest point, which makes a smile.
    p.drawArc(QRectF(s.x - headR * 0.38, headCy + headR * 0.05, headR * 0.76, headR * 0.55),
              200 * 16, 140 * 16);
}

void drawClipboard(QPainter& p, const QRectF& r) {
    groundShadow(p, r.center().x(), r.bottom() + 14, r.width() * 1.1);
    p.setPen(Qt::NoPen);
    p.setBrush(kNavy);
    p.drawRoundedRect(r, 20, 20);
    const QRectF paper = r.adjusted(18, 34, -18, -18);
    p.setBrush(Qt::white);
    p.drawRoundedRect(paper, 10, 10);
    p.setBrush(kPeachDark);
    p.drawRoundedRect(QRectF(r.center().x() - 50, r.top() - 12, 100, 44), 12, 12);

    // For the 270 by 320 board of drawMain the paper is 268 high, so a row takes (268 - 40) / 5 =
    // 45.6 pixels. That leaves 15.6 between the boxes of 30, and the last box ends 25.6 above the
    // paper's lower edge.
    const double rowH = (paper.height() - 40) / 5;
    for (int i = 0; i < 5; ++i) {
        const double y = paper.top() + 30 + i * rowH;
        const QRectF box(paper.left() + 22, y, 30, 30);
        p.setPen(QPen(kTealDark, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 7, 7);
        // The fourth row stays unticked. The tick relies on the empty brush set for the box, since
        // drawPath would otherwise fill the open path.
        if (i != 3) {
            p.setPen(QPen(kTealDark, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            tick.moveTo(box.left() + 6, box.center().y());
            tick.lineTo(box.left() + 13, box.bottom() - 6);
            tick.lineTo(box.right() + 4, box.top() - 4);
            p.drawPath(tick);
        }
        p.setPen(QPen(kLine, 10, Qt::SolidLine, Qt::RoundCap));
        const double len = (paper.width() - 110) * (i % 2 ? 0.62 : 0.85);
        p.drawLine(QPointF(box.right() + 24, box.center().y()),
                   QPointF(box.right() + 24 + len, box.center().y()));
    }
}

QImage drawMain() {
    QImage img = canvas();
    QPainter p(&img);
    prepare(p);
    backdrop(p);
    // The figures share one ground line, so their different heights show at the heads and not at
    // the feet.
    const double ground = 455;
    drawStudent(p, {250, 330, kTeal, QColor(0xF2, 0xC6, 0xA0), QColor(0x5A, 0x3A, 0x22), false, false},
                ground);
    drawStudent(p, {410, 285, kNavy, QColor(0x8D, 0x55, 0x24), QColor(0x1E, 0x1E, 0x1E), true, true},
                ground);
    drawStudent(p, {575, 310, kPeachDark, QColor(0xE0, 0xAC, 0x69), QColor(0xB5, 0x6A, 0x2E), true, false},
                ground);
    drawClipboard(p, QRectF(760, 120, 270, 320));
    // drawClipboard leaves its wide grey pen set, which would outline the hearts.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE5, 0x7A, 0x6A));
    p.drawPath(heart(QPointF(1040, 120), 62));
    p.setBrush(kPeach);
    p.drawPath(heart(QPointF(690, 110), 34));
    sparkle(p, QPointF(130, 300), 16, kTeal);
    sparkle(p, QPointF(700, 250), 12, kNavy);
    sparkle(p, QPointF(1100, 260), 14, kPeachDark);
    sparkle(p, QPointF(330, 80), 10, kPeachDark);
    return img;
}

QImage drawVis() {
    QImage img = canvas();
    QPainter p(&img);
    prepare(p);
    backdrop(p);

    // Grouped bars, male and female, per year group.
    const QRectF bars(90, 100, 400, 330);
    card(p, bars);
    const QRectF plot = bars.adjusted(50, 40, -30, -50);
    p.setPen(QPen(kLine, 3));
    p.drawLine(plot.bottomLeft(), plot.bottomRight());
    p.drawLine(plot.bottomLeft(), plot.topLeft());
    // Shares of the plot's height, one for each of the four groups drawn below. The plot is 240
    // high, so 0.55 gives a bar of 132 pixels, measured upwards from the bottom edge.
    const double male[] = {0.55, 0.72, 0.48, 0.81};
    const double female[] = {0.68, 0.6, 0.77, 0.7};
    const double groupW = plot.width() / 4;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        // A group is 80 wide: 14.4 of space, two bars of 24 with 4 between them, then 13.6 of
        // space, so the pair stands nearly centred.
        const double x = plot.left() + i * groupW + groupW * 0.18;
        const double w = groupW * 0.3;
        p.setBrush(kMale);
        p.drawRoundedRect(QRectF(x, plot.bottom() - plot.height() * male[i], w, plot.height() * male[i]), 6, 6);
        p.setBrush(kFemale);
        p.drawRoundedRect(QRectF(x + w + 4, plot.bottom() - plot.height() * female[i], w,
                                 plot.height() * female[i]), 6, 6);
    }

    // Scores over time against a dashed threshold.
    const QRectF line(530, 60, 340, 250);
    card(p, line);
    const QRectF lp = line.adjusted(36, 40, -30, -40);
    p.setPen(QPen(QColor(0xE5, 0x7A, 0x6A), 3, Qt::DashLine));
    p.drawLine(QPointF(lp.left(), lp.bottom() - lp.height() * 0.25),
               QPointF(lp.right(), lp.bottom() - lp.height() * 0.25));
    // Shares of the plot's height again. The smallest, 0.35, lies above the threshold at 0.25, so
    // the curve does not cross the dashed line. Six points make five steps, hence the division by
    // 5.0 below.
    const double ys[] = {0.35, 0.55, 0.42, 0.7, 0.62, 0.88};
    QPainterPath curve;
    QList<QPointF> points;
    for (int i = 0; i < 6; ++i)
        points.append({lp.left() + lp.width() * i / 5.0, lp.bottom() - lp.height() * ys[i]});
    curve.moveTo(points[0]);
    for (int i = 1; i < points.size(); ++i) {
        // Both control points lie halfway in x, at the heights of the two ends. The curve is
        // therefore level at the points, joins without a kink and does not overshoot between them.
        const double mx = (points[i - 1].x() + points[i].x()) / 2;
        curve.cubicTo(QPointF(mx, points[i - 1].y()), QPointF(mx, points[i].y()), points[i]);
    }
    p.setPen(QPen(kMale, 6, Qt::SolidLine, Qt::RoundCap));
    // Without this the open curve would be filled with the white brush that card left behind.
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(kMale);
    for (const QPointF& pt : points) p.drawEllipse(pt, 9, 9);

    // Bands as a ring.
    const QRectF pie(900, 110, 230, 300);
    card(p, pie);
    const QRectF ring(pie.center().x() - 80, pie.top() + 40, 160, 160);
    const QColor sections[] = {kTealDark, kPeach, QColor(0xE5, 0x7A, 0x6A)};
    // Degrees that must add up to 360 for a closed ring: 210 + 110 + 40. Drawing starts at 90,
    // twelve o'clock, and the negative spans run clockwise, so start goes from 90 to -120 and then
    // -230.
    const int spans[] = {210, 110, 40};
    int start = 90;
    for (int i = 0; i < 3; ++i) {
        // The pen is centred on the arc, so a width of 34 on radius 80 makes a ring from 63 to 97.
        // Flat caps end exactly at the angle, where round ones would run into the next section.
        p.setPen(QPen(sections[i], 34, Qt::SolidLine, Qt::FlatCap));
        p.drawArc(ring, start * 16, -spans[i] * 16);
        start -= spans[i];
    }
    for (int i = 0; i < 3; ++i) {
        const double y = ring.bottom() + 36 + i * 22;
        p.setPen(Qt::NoPen);
        p.setBrush(sections[i]);
        p.drawEllipse(QPointF(pie.left() + 40, y), 7, 7);
        p.setBrush(kLine);
        p.drawRoundedRect(QRectF(pie.left() + 58, y - 5, 110 - i * 20, 10), 5, 5);
    }

    // A small summary card in the middle.
    const QRectF stat(560, 340, 280, 110);
    card(p, stat);
    p.setPen(Qt::NoPen);
    p.setBrush(kTeal);
    p.drawEllipse(QPointF(stat.left() + 55, stat.center().y()), 30, 30);
    p.setBrush(Qt::white);
    p.drawPath(heart(QPointF(stat.left() + 55, stat.center().y() + 2), 26));
    p.setBrush(kLine);
    p.drawRoundedRect(QRectF(stat.left() + 105, stat.top() + 32, 140, 14), 7, 7);
    p.setBrush(QColor(0xDD, 0xE6, 0xE3));
    p.drawRoundedRect(QRectF(stat.left() + 105, stat.top() + 62, 95, 14), 7, 7);

    sparkle(p, QPointF(505, 70), 14, kPeachDark);
    sparkle(p, QPointF(880, 450), 12, kTeal);
    return img;
}

void drawSheet(QPainter& p, const QRectF& r, const QFont& font) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x26, 0x3A, 0x4A, 30));
    QPainterPath shape;
    const double fold = 46;
    shape.moveTo(r.topLeft());
    shape.lineTo(r.right() - fold, r.top());
    shape.lineTo(r.right(), r.top() + fold);
    shape.lineTo(r.bottomRight());
    shape.lineTo(r.bottomLeft());
    shape.closeSubpath();
    // The shadow is the sheet's own outline moved down, so it has the cut corner too. card() could
    // not give that.
    p.drawPath(shape.translated(0, 8));
    p.setBrush(Qt::white);
    p.drawPath(shape);
    p.setBrush(kLine);
    QPainterPath corner;
    // The triangle's long side lies on the cut, so the corner looks folded over.
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.drawPath(corner);

    // A table: a teal header row, then rows of cells.
    const QRectF grid = r.adjusted(24, 70, -24, -70);
    const int rows = 6;
    const int cols = 3;
    const double rowH = grid.height() / rows;
    const double colW = grid.width() / cols;
    p.setBrush(kTeal);
    p.drawRoundedRect(QRectF(grid.left(), grid.top(), grid.width(), rowH), 6, 6);
    // Row 0 is the header already drawn, so the cells start at row 1. They are inset by 3 pixels
    // on all sides, which leaves gaps of 6 between neighbours.
    for (int row = 1; row < rows; ++row)
        for (int col = 0; col < cols; ++col) {
            p.setBrush(row % 2 ? QColor(0xEE, 0xF3, 0xF1) : QColor(0xE2, 0xEA, 0xE7));
            p.drawRoundedRect(QRectF(grid.left() + col * colW + 3, grid.top() + row * rowH + 3,
                                     colW - 6, rowH - 6), 4, 4);
        }

    // The label sticks out 26 pixels to the left of the sheet and covers part of the last table
    // row, so it has to come after the table.
    const QRectF tag(r.left() - 26, r.bottom() - 92, 150, 64);
    p.setBrush(kNavy);
    p.drawRoundedRect(tag, 14, 14);
    p.setPen(Qt::white);
    p.setFont(font);
    p.drawText(tag, Qt::AlignCenter, QStringLiteral("CSV"));
}

void drawBox(QPainter& p, const QRectF& front, const QFont&) {
    groundShadow(p, front.center().x(), front.bottom() + 10, front.width() * 1.25);
    // Must equal the depth in drawBoxFront: both place the far top right corner at this offset,
    // and the side would no longer meet the back if one changed alone.
    const double depth = 60;
    // Inside of the box, behind the sheet.
    p.setPen(Qt::NoPen);
    p.setBrush(kPeachDark.darker(125));
    p.drawPolygon(QPolygonF({front.topLeft(), QPointF(front.left() + depth, front.top() - depth),
                             QPointF(front.right() + depth, front.top() - depth), front.topRight()}));
    // Back flap.
    p.setBrush(kPeachDark);
    p.drawPolygon(QPolygonF({QPointF(front.left() + depth, front.top() - depth),
                             QPointF(front.left() + depth + 20, front.top() - depth - 70),
                             QPointF(front.right() + depth - 20, front.top() - depth - 70),
                             QPointF(front.right() + depth, front.top() - depth)}));
}

void drawBoxFront(QPainter& p, const QRectF& front) {
    const double depth = 60;
    p.setPen(Qt::NoPen);
    // Side.
    p.setBrush(kPeachDark);
    p.drawPolygon(QPolygonF({front.topRight(), QPointF(front.right() + depth, front.top() - depth),
                             QPointF(front.right() + depth, front.bottom() - depth),
                             front.bottomRight()}));
    // Front and its open flap.
    p.setBrush(kPeach);
    p.drawRect(front);
    p.setBrush(kPeach.lighter(108));
    // The lower edge is shifted 30 pixels to the left at both ends, so the flap seems to hang
    // outwards. It ends 70 below the top, above the label that starts at 100.
    p.drawPolygon(QPolygonF({front.topLeft(), front.topRight(),
                             QPointF(front.right() - 30, front.top() + 70),
                             QPointF(front.left() - 30, front.top() + 70)}));
    // A label on the front.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(front.center().x() - 60, front.top() + 100, 120, 60), 10, 10);
    p.setBrush(kLine);
    p.drawRoundedRect(QRectF(front.center().x() - 42, front.top() + 116, 84, 10), 5, 5);
    p.drawRoundedRect(QRectF(front.center().x() - 42, front.top() + 136, 56, 10), 5, 5);
}

QImage drawImport(const QFont& font) {
    QImage img = canvas();
    QPainter p(&img);
    prepare(p);
    backdrop(p);
    groundShadow(p, 300, 470, 330);
    drawSheet(p, QRectF(180, 60, 250, 380), font);

    // The way in: an arrow with motion dashes and cells on their way.
    p.setPen(QPen(kTealDark, 20, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath arrow;
    arrow.moveTo(480, 300);
    arrow.cubicTo(560, 210, 640, 190, 720, 220);
    // Holds for the arrow's shaft and its head: both are open paths, and the navy brush left by
    // drawSheet would fill them.
    p.setBrush(Qt::NoBrush);
    p.drawPath(arrow);
    QPainterPath headPath;
    headPath.moveTo(690, 176);
    headPath.lineTo(742, 230);
    headPath.lineTo(676, 258);
    p.drawPath(headPath);
    p.setPen(QPen(kTeal, 8, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(520, 360), QPointF(580, 330));
    p.drawLine(QPointF(560, 390), QPointF(630, 355));
    p.setPen(Qt::NoPen);
    p.setBrush(kTeal);
    p.drawRoundedRect(QRectF(610, 120, 40, 28), 6, 6);
    p.setBrush(QColor(0xE2, 0xEA, 0xE7));
    p.drawRoundedRect(QRectF(560, 150, 34, 24), 6, 6);

    const QRectF front(780, 250, 250, 200);
    drawBox(p, front, font);
    // A sheet sliding into the box, drawn between the back and the front.
    p.save();
    // Moving first and then turning tilts the sheet about its own origin, 12 degrees
    // counterclockwise. Its lower left corner comes to about y = 269, below the box's front edge
    // at 250, so the front hides it. The restore afterwards keeps the front from being moved and
    // tilted as well.
    p.translate(885, 215);
    p.rotate(-12);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-70, -110, 140, 150), 10, 10);
    p.setBrush(kTeal);
    p.drawRoundedRect(QRectF(-52, -90, 104, 18), 5, 5);
    p.setBrush(kLine);
    for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(-52, -58 + i * 26, 104, 14), 5, 5);
    p.restore();
    drawBoxFront(p, front);

    sparkle(p, QPointF(1080, 120), 16, kTeal);
    sparkle(p, QPointF(130, 420), 12, kPeachDark);
    return img;
}

// The window icon: a white heart on a teal disc.
QImage drawIcon() {
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    prepare(p);
    p.setPen(Qt::NoPen);
    p.setBrush(kTealDark);
    p.drawEllipse(QRectF(8, 8, 240, 240));
    p.setBrush(Qt::white);
    p.drawPath(heart(QPointF(128, 136), 150));
    // The smaller heart lies inside the white one, which remains visible as a rim around it.
    p.setBrush(kPeach);
    p.drawPath(heart(QPointF(128, 132), 80));
    return img;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before fonts are loaded or text is drawn, so it comes first.
    QGuiApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const int id = QFontDatabase::addApplicationFont(root + "/assets/fonts/Roboto-Bold.ttf");
    // The id is -1 when the font could not be loaded. The run goes on, and the sheet's label is
    // drawn in a font Qt chooses.
    QFont font(id >= 0 ? QFontDatabase::applicationFontFamilies(id).value(0) : QString());
    font.setPixelSize(38);
    font.setBold(true);

    const QDir out(root + "/assets/images");
    bool ok = drawMain().save(out.filePath("main.png"));
    // The save stands before && ok so that it runs even after an earlier one failed. One failure
    // is enough for exit code 1. The folder must exist, as save does not create it.
    ok = drawVis().save(out.filePath("vis.png")) && ok;
    ok = drawImport(font).save(out.filePath("import.png")) && ok;
    ok = drawIcon().save(out.filePath("icon.png")) && ok;
    if (!ok) std::fprintf(stderr, "could not write the pictures into %s\n", qPrintable(out.path()));
    return ok ? 0 : 1;
}
