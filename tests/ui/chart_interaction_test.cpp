// The chart view as a widget: pointer and keyboard, accessible description, animation,
// and the legend row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "chart_test_support.h"
#include "ui/chart_legend.h"

using namespace chart_test;
using ui::ChartDescription;
using ui::ChartKind;

namespace {

// ---- accessibility ----------------------------------------------------------------------

TEST(ChartView, AccessibleDescriptionHasOneLinePerItemInDrawingOrder) {
    // The tooltip's line breaks turn into ", " here, and rods run group by group: group 0 is Year
    // 7, group 1 is Year 8. The female rod of -9 has no height, as beesBars() starts its rods at
    // -9, yet it keeps its line.
    ui::ChartView bars(beesBars({{-2.5, -9}, {3, 1}}));
    EXPECT_EQ(bars.accessibleLines(), (QStringList{"Male, -2.50, Year 7", "Female, -9.00, Year 7",
                                                   "Male, 3.00, Year 8", "Female, 1.00, Year 8"}));
    EXPECT_EQ(bars.accessibleDescription(), bars.accessibleLines().join('\n'));

    // The total of 3 gives 1/3 = 33% and 2/3 = 67%; the middle section of value 0 gets no line.
    ui::ChartView pie(bands({1, 0, 2}));
    EXPECT_EQ(pie.accessibleDescription(), "Low: 33%\nHigh: 67%");

    ChartDescription line;
    line.kind = ChartKind::Line;
    line.lines.push_back(lineThrough({{1, 4}, {2, -3}}));
    line.lines[0].tooltips = {"BEES: 4\n5/3/2024"};  // the second point has none
    ui::ChartView lineView(line);
    EXPECT_EQ(lineView.accessibleLines(), (QStringList{"BEES: 4, 5/3/2024", "x 2, y -3"}));

    // A new description replaces the lines.
    bars.setDescription(beesBars({{0, 1}}));
    EXPECT_EQ(bars.accessibleLines().size(), 2);
}

// ---- interaction ------------------------------------------------------------------------

void sendMouse(QWidget& w, QEvent::Type type, QPointF pos) {
    // Qt takes the button that caused the event and then the buttons held after it. A press is
    // Left with Left held, a release is Left with none held, and a move here is none with none, so
    // it is plain pointing and not a drag.
    QMouseEvent event(
        type, pos, w.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
        type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton
                                                                        : Qt::LeftButton,
        Qt::NoModifier);
    // sendEvent() delivers before it returns, so a test can check the view on its next line, and
    // the event may live on the stack.
    QApplication::sendEvent(&w, &event);
}

TEST(ChartView, PointingShowsTheTooltipAndPressingReportsTheRod) {
    ui::ChartView view(beesBars({{-2.5, 4}, {1, 2}}));
    view.resize(400, 300);
    std::vector<std::pair<int, int>> pressed;
    int clicked = 0;
    QObject::connect(&view, &ui::ChartView::barPressed, &view,
                     [&](int g, int r) { pressed.emplace_back(g, r); });
    QObject::connect(&view, &ui::ChartView::clicked, &view, [&] { ++clicked; });
    // A copy taken before pointing: the rods' places stay usable while later calls to
    // currentGeometry() show the tooltip of the moment.
    const ui::ChartGeometry g = view.currentGeometry();

    // Anywhere in the rod's column counts, also high above a short rod.
    const QRectF female = g.rodAt(1, 1)->rect;
    // The rod of value 2 fills (2 + 9) / 18, about 61%, of the plot's height, so a pointer 5 px
    // below the plot's top is well above it.
    sendMouse(view, QEvent::MouseMove, QPointF(female.center().x(), g.plot.top() + 5));
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{1, 1}));
    EXPECT_EQ(view.tooltipText(), "Female\n2.00\nYear 8");
    EXPECT_TRUE(view.currentGeometry().tooltip);

    const QPointF male = g.rodAt(0, 0)->rect.center();
    // No move comes first, so the tooltip checked below must change from the other rod through the
    // press and release alone.
    sendMouse(view, QEvent::MouseButtonPress, male);
    sendMouse(view, QEvent::MouseButtonRelease, male);
    EXPECT_EQ(pressed, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(clicked, 1);
    EXPECT_EQ(view.tooltipText(), "Male\n-2.50\nYear 7");

    // Between the groups there is nothing to touch, but a click still counts.
    const QPointF between((g.rodAt(0, 1)->rect.right() + g.rodAt(1, 0)->rect.left()) / 2,
                          g.plot.center().y());
    // Halfway between the last rod of group 0 and the first rod of group 1; the move also has to
    // clear the highlight left by the press.
    sendMouse(view, QEvent::MouseMove, between);
    EXPECT_FALSE(view.highlightedItem().isValid());
    EXPECT_FALSE(view.currentGeometry().tooltip);
    sendMouse(view, QEvent::MouseButtonPress, between);
    sendMouse(view, QEvent::MouseButtonRelease, between);
    EXPECT_EQ(pressed.size(), 1u);
    EXPECT_EQ(clicked, 2);
}

// Records the areas the view is asked to repaint.
class PaintRecorder : public QObject {
public:
    // The union of the regions painted since it was last reset; a test empties it to measure one
    // step alone.
    QRegion painted;
    // Returning false lets the event go on to the view, which still paints as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

TEST(ChartView, MovingTheTooltipRepaintsOnlyTheOldAndNewTooltipAreas) {
    ui::ChartView view(beesBars({{-2.5, 4}, {1, 2}, {3, 3}}));
    view.resize(600, 400);
    view.show();
    // The first full paint must be over before the recorder is installed; otherwise it would cover
    // the whole view and the check on an untouched rod would fail.
    QApplication::processEvents();
    PaintRecorder recorder;
    view.installEventFilter(&recorder);
    const ui::ChartGeometry g = view.currentGeometry();

    sendMouse(view, QEvent::MouseMove, g.rodAt(0, 0)->rect.center());
    QApplication::processEvents();
    const QRectF first = view.currentGeometry().tooltip->box;
    EXPECT_TRUE(recorder.painted.contains(first.toAlignedRect()));
    EXPECT_FALSE(recorder.painted.contains(g.rodAt(2, 1)->rect.toAlignedRect()));

    recorder.painted = {};
    sendMouse(view, QEvent::MouseMove, g.rodAt(1, 0)->rect.center());
    QApplication::processEvents();
    const QRectF second = view.currentGeometry().tooltip->box;
    EXPECT_TRUE(recorder.painted.contains(first.toAlignedRect()));   // the old box goes
    EXPECT_TRUE(recorder.painted.contains(second.toAlignedRect()));  // the new one comes
    // Both boxes together span less than 300 of the 600 px, which a full repaint would not.
    EXPECT_LT(recorder.painted.boundingRect().width(), view.width() / 2);
    view.removeEventFilter(&recorder);
}

TEST(ChartView, PointingNearALinePointShowsItsTooltip) {
    ChartDescription d = beesLine({{1, 0}, {2, 4}, {3, -2}});
    d.lines[0].tooltips = {"BEES: 0", "BEES: 4", "BEES: -2"};
    ui::ChartView view(d);
    view.resize(400, 300);
    std::vector<std::pair<int, int>> pressed;
    QObject::connect(&view, &ui::ChartView::spotPressed, &view,
                     [&](int l, int p) { pressed.emplace_back(l, p); });
    const QPointF second = view.currentGeometry().lines[0].dots[1];
    // The pointer is about 60 px away here and still hits, while 40 px straight to the side
    // misses: the sideways distance decides, not the straight one.
    sendMouse(view, QEvent::MouseMove, second + QPointF(8, 60));
    EXPECT_EQ(view.tooltipText(), "BEES: 4");
    sendMouse(view, QEvent::MouseMove, second + QPointF(40, 0));
    EXPECT_EQ(view.tooltipText(), "");
    sendMouse(view, QEvent::MouseButtonPress, second);
    EXPECT_EQ(pressed, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST(ChartView, ArrowKeysWalkTheItemsInDrawingOrder) {
    ui::ChartView view(beesBars({{-2.5, 4}, {1, 2}}));
    view.resize(400, 300);
    int clicked = 0;
    QObject::connect(&view, &ui::ChartView::clicked, &view, [&] { ++clicked; });
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
    const auto press = [&](int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    // With nothing highlighted, Right starts at the first rod. Two more presses go from {0, 0}
    // over {0, 1} to {1, 0}: the rods of a group come before the next group.
    press(Qt::Key_Right);
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{0, 0}));
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{1, 0}));
    EXPECT_EQ(view.tooltipText(), "Male\n1.00\nYear 8");
    press(Qt::Key_End);
    press(Qt::Key_Right);  // stays on the last item
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{1, 1}));
    press(Qt::Key_Left);
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{1, 0}));
    press(Qt::Key_Return);
    EXPECT_EQ(clicked, 1);
    press(Qt::Key_Escape);
    EXPECT_FALSE(view.highlightedItem().isValid());
    EXPECT_TRUE(view.tooltipText().isEmpty());

    // A highlight that disappears with new data is dropped.
    view.setHighlightedItem({1, 1});
    // The new data has one group, so item {1, 1} no longer exists and must not be kept as an index
    // into it.
    view.setDescription(beesBars({{0, 1}}));
    EXPECT_FALSE(view.highlightedItem().isValid());
}

// A chart wider than its view: only the plot scrolls; pointing, the wheel and the
// keyboard all work in the scrolled plot, and the axis strip touches nothing.
TEST(ChartView, AScrollingPlotIsTouchedWhereItIsShown) {
    std::vector<std::pair<double, double>> groups(12, {2, -3});
    ui::ChartView view(beesBars(groups));
    view.resize(400, 300);
    view.show();
    view.setScrollWidth(1200);
    QScrollBar* bar = view.horizontalScrollBar();
    ASSERT_FALSE(bar->isHidden());
    // 1200 px of chart in a 400 px view leaves 800 to scroll.
    EXPECT_EQ(bar->maximum(), 800);
    EXPECT_EQ(view.fullSize(), QSize(1200, 300));

    bar->setValue(bar->maximum());
    const ui::ChartGeometry g = view.currentGeometry();
    EXPECT_EQ(g.bounds.width(), 1200);
    EXPECT_EQ(g.visible, QRectF(800, 0, 400, g.bounds.height()));
    // The geometry is in coordinates of the full chart, mouse events in those of the view, so the
    // scroll offset is taken off: a rod at x 1150 would be pointed at with x 350.
    const QPointF last = g.rodAt(11, 1)->rect.center() - QPointF(view.scrollOffset(), 0);
    sendMouse(view, QEvent::MouseMove, last);
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{11, 1}));
    // The tooltip is kept inside the part in view.
    const ui::ChartGeometry tipped = view.currentGeometry();
    ASSERT_TRUE(tipped.tooltip);
    EXPECT_LE(tipped.tooltip->box.right(), 1200);
    EXPECT_GE(tipped.tooltip->box.left(), 800);
    // Over the fixed axis nothing is touched, although rods lie behind it.
    sendMouse(view, QEvent::MouseMove, QPointF(g.plot.left() - 2, g.plot.center().y()));
    EXPECT_FALSE(view.highlightedItem().isValid());

    // A sideways wheel scrolls; a plain one is left to the screen.
    QWheelEvent sideways(QPointF(200, 100), view.mapToGlobal(QPointF(200, 100)), QPoint(),
                         QPoint(120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &sideways);
    // An angle of 120 is one notch of a common wheel; to the positive side it moves the bar back
    // by one single step.
    EXPECT_EQ(view.scrollOffset(), 800 - bar->singleStep());
    QWheelEvent plain(QPointF(200, 100), view.mapToGlobal(QPointF(200, 100)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &plain);
    EXPECT_EQ(view.scrollOffset(), 800 - bar->singleStep());

    // Home brings the first rod into view, just so far.
    QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
    QApplication::sendEvent(&view, &home);
    EXPECT_EQ(view.highlightedItem(), (ui::ChartItem{0, 0}));
    const ui::ChartGeometry homed = view.currentGeometry();
    // Shifted into view coordinates, the rod must clear the axis strip, which stays at the left
    // edge whatever the offset.
    const QRectF first = homed.rodAt(0, 0)->rect.translated(-view.scrollOffset(), 0);
    EXPECT_GE(first.left(), homed.plot.left());
    EXPECT_LT(view.scrollOffset(), 100);

    // Wide enough again: no scrolling at all.
    view.resize(1300, 300);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_EQ(view.currentGeometry().bounds.width(), 1300);
}

TEST(ChartView, ValueChangesAnimateToTheNewValues) {
    ui::ChartView view;
    view.resize(400, 300);
    // Set before the first description, so that its rods animate as well.
    view.setAnimationDuration(150);
    view.setDescription(beesBars({{-2.5, 3}}));
    // Read before any event is processed, so the animation is still at its start.
    ui::ChartGeometry g = view.currentGeometry();
    // New rods grow from their start value; the tooltip already tells the new value.
    EXPECT_NEAR(g.rodAt(0, 0)->rect.height(), 0, 1e-9);
    EXPECT_DOUBLE_EQ(view.description().bars.groups[0].rods[0].toY, -2.5);
    view.setHighlightedItem({0, 0});
    ASSERT_TRUE(view.currentGeometry().tooltip);
    EXPECT_EQ(view.currentGeometry().tooltip->text, "Male\n-2.50\nYear 7");

    // Runs the loop for 400 ms, well over the 150 ms of the animation, whose steps need events to
    // be processed.
    const auto settle = [] {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 400) QApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    settle();
    const ui::ChartGeometry done = view.currentGeometry();
    // Computed without a view or animation from the same size, font and colour, so the finished
    // rod can be compared exactly.
    const ui::ChartGeometry still =
        ui::computeChartGeometry(beesBars({{-2.5, 3}}), QSizeF(400, 300), view.font(),
                                 view.palette().color(QPalette::WindowText));
    EXPECT_EQ(done.rodAt(0, 0)->rect, still.rodAt(0, 0)->rect);

    // A change moves from the shown value to the new one.
    view.setHighlightedItem({});
    view.setDescription(beesBars({{5, 3}}));
    g = view.currentGeometry();
    // No event has run since the change, so the rod still has its old place; after settling, a
    // value of 5 puts its top higher, that is at a smaller y.
    EXPECT_EQ(g.rodAt(0, 0)->rect, still.rodAt(0, 0)->rect);
    settle();
    EXPECT_LT(view.currentGeometry().rodAt(0, 0)->rect.top(), still.rodAt(0, 0)->rect.top());
}

// ---- legend -----------------------------------------------------------------------------

TEST(ChartLegend, EntriesShareALineAndWrapCentredWhenNarrow) {
    ui::ChartLegend legend;
    legend.addItem("Male", QColor(kBlue));
    legend.addItem("Female", QColor(kPurple));
    legend.addItem("Missing", QColor(kGrey));
    ASSERT_EQ(legend.itemCount(), 3);
    EXPECT_EQ(legend.item(1)->accessibleName(), "Female");

    legend.show();  // a hidden widget gets its resize events only when shown
    const QSize one = legend.sizeHint();
    // The height is asked for by hand, as no layout does it here. The 100 px to spare must end up
    // half on either side.
    legend.resize(one.width() + 100, legend.heightForWidth(one.width() + 100));
    EXPECT_EQ(legend.height(), one.height());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(legend.item(i)->geometry().center().y(), legend.item(0)->geometry().center().y());
    // Centred: equal room left of the first and right of the last entry.
    EXPECT_NEAR(legend.item(0)->geometry().left(),
                legend.width() - 1 - legend.item(2)->geometry().right(), 1);

    // Room for the first two entries and 20 px for what lies between and around them, too little
    // for a third.
    const int narrow = legend.item(0)->sizeHint().width() + legend.item(1)->sizeHint().width() + 20;
    legend.resize(narrow, legend.heightForWidth(narrow));
    EXPECT_GT(legend.height(), one.height());
    EXPECT_EQ(legend.item(0)->geometry().top(), legend.item(1)->geometry().top());
    EXPECT_GT(legend.item(2)->geometry().top(), legend.item(1)->geometry().bottom());
    EXPECT_NEAR(legend.item(2)->geometry().center().x(), narrow / 2, 1);
}

}  // namespace
