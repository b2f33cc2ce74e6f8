// Sample renderings of the chart view for checking the look by eye. Runs only when
// KORVELA_CHART_SHOTS names a folder to write the PNG files into.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>

#include "chart_test_support.h"
#include "ui/theme.h"

using namespace chart_test;

namespace {

QFont roboto() {
    ui::theme::iconFont(14);  // loads the bundled fonts without touching the application
    QFont f(QStringLiteral("Roboto"));
    // Pixels rather than points keep the text the same size whatever the screen's DPI.
    f.setPixelSize(15);
    return f;
}

// Draws the view with `tip` (group and rod, or line and point) highlighted. A negative first
// number sets no highlight but does not clear one either, so a second shot of the same view starts
// from the highlight of the first.
void shoot(ui::ChartView& view, QSize size, const QString& file, std::pair<int, int> tip,
           qreal dpr = 1) {
    view.setFont(roboto());
    view.resize(size);
    if (tip.first >= 0) view.setHighlightedItem({tip.first, tip.second});
    const QImage image = render(view, dpr);
    // ASSERT ends shoot() alone; the test that called it goes on to its next picture.
    ASSERT_TRUE(image.save(QDir(qEnvironmentVariable("KORVELA_CHART_SHOTS")).filePath(file)));
}

ui::ChartSide answerAxis(const QString& title) {
    ui::ChartSide side;
    side.name = title;
    const QStringList answers{"Not at all", "A little bit", "Quite a bit", "A lot"};
    for (int v = 0; v <= 3; ++v) side.ticks.push_back({static_cast<double>(v), answers[v]});
    return side;
}

TEST(ChartShots, WritesSampleRenderings) {
    if (qEnvironmentVariableIsEmpty("KORVELA_CHART_SHOTS"))
        GTEST_SKIP() << "set KORVELA_CHART_SHOTS to a folder to write the renderings";
    // Saving an image does not create folders, so the folder and its parents are made first.
    QDir().mkpath(qEnvironmentVariable("KORVELA_CHART_SHOTS"));

    // One BEES bar from -9, with the threshold line and the student's name under it.
    ui::ChartDescription bees = beesBars({});
    bees.left = integerAxis("BEES Score");
    // Clears the slanted label angle that beesBars() sets, so the default one applies to the name.
    bees.bottom = {};
    bees.bottom.ticks = {{0, "Anna  Smith"}};
    bees.bars.groups.push_back(
        {0, {{-9, -2.5, QColor(kBlue), 40, 10, ui::ChartRodCorners::All, "BEES\n-2.50"}}, 4});
    ui::ChartView beesView(bees);
    shoot(beesView, {520, 300}, "bar_negative_start.png", {0, 0});
    // At a ratio of 2 the same 520 x 300 layout is drawn into 1040 x 600 device pixels.
    shoot(beesView, {520, 300}, "bar_negative_start_2x.png", {-1, -1}, 2);

    // Male and female bars per year group on the answer scale, one missing.
    ui::ChartDescription grouped;
    grouped.minY = 0;
    grouped.maxY = 3;
    grouped.left = answerAxis("Averaged Sleep Score");
    grouped.bottom.labelAngle = -0.7853975;
    const std::vector<std::pair<double, double>> values{
        {2.35, 1.8}, {0.1, 2.9}, {1.2, 0.1}, {3, 2.2}};
    const QStringList years{"Unknown", "7", "8", "10"};
    // Group i stands at x = i and its tick carries the same number, which is how the label finds
    // its group. The grey rods are the two of value 0.1: the male one of group 1 and the female
    // one of group 2.
    for (size_t i = 0; i < values.size(); ++i) {
        ui::ChartBarGroup g;
        g.x = static_cast<double>(i);
        g.barsSpace = 10;
        g.rods.push_back({0, values[i].first, QColor(i == 1 ? kGrey : kBlue), 28, 10,
                          ui::ChartRodCorners::All,
                          QStringLiteral("Male\n%1\nYear 7").arg(values[i].first, 0, 'f', 2)});
        g.rods.push_back({0, values[i].second, QColor(i == 2 ? kGrey : kPurple), 28, 10,
                          ui::ChartRodCorners::All,
                          QStringLiteral("Female\n%1\nYear 7").arg(values[i].second, 0, 'f', 2)});
        grouped.bars.groups.push_back(g);
        grouped.bottom.ticks.push_back({g.x, "Year " + years[static_cast<qsizetype>(i)]});
    }
    ui::ChartView groupedView(grouped);
    shoot(groupedView, {700, 420}, "bar_grouped.png", {3, 0});

    // One student's answers on seven occasions, at full window size and in a small window.
    ui::ChartDescription answers;
    answers.minY = 0;
    answers.maxY = 3;
    answers.left = answerAxis("Sleep well at night");
    answers.bottom.labelAngle = -0.7853975;
    const double scores[] = {3, 2, 0.1, 1, 3, 0, 2};
    for (int i = 0; i < 7; ++i) {
        // The days run 4, 8, 12 up to 28, one for each of the seven groups at x = 1 to 7.
        const QString date = QStringLiteral("%1/11/2024").arg((i + 1) * 4);
        answers.bars.groups.push_back(
            {double(i + 1),
             {{0, scores[i], QColor(kBlue), 40, 10, ui::ChartRodCorners::All, "A lot\n" + date}},
             4});
        answers.bottom.ticks.push_back({double(i + 1), date});
    }
    ui::ChartView answersView(answers);
    shoot(answersView, {1240, 640}, "bar_answers_large.png", {6, 0});
    // Keyboard highlight: the focus outline round the rod and its tooltip.
    {
        ui::ChartView focused(answers);
        focused.setFont(roboto());
        focused.resize(620, 360);
        // The focus outline needs real keyboard focus, so the window is shown, activated and
        // focused, and pending events are handled, before the keys are sent.
        focused.show();
        focused.activateWindow();
        focused.setFocus();
        QApplication::processEvents();
        // With one rod to a group, the three presses go to groups 0, 1 and 2 and end on the 0.1
        // bar.
        for (int i = 0; i < 3; ++i) {
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(&focused, &right);
        }
        const QImage image = render(focused);
        ASSERT_TRUE(image.save(
            QDir(qEnvironmentVariable("KORVELA_CHART_SHOTS")).filePath("bar_keyboard.png")));
    }
    ui::ChartView answersSmall(answers);
    shoot(answersSmall, {420, 300}, "bar_answers_small.png", {0, 0});

    // A BEES line over seven occasions with the threshold; the tooltip of a top point.
    ui::ChartDescription line;
    line.kind = ui::ChartKind::Line;
    line.minX = 1;
    line.maxX = 7;
    line.minY = -9;
    line.maxY = 9;
    line.left = integerAxis("Emotional wellbeing (BEES score)");
    line.bottom.labelAngle = -0.7853975;
    // The fifth point reaches 9, the top of the scale; it is item {0, 4} of the shot below.
    ui::ChartLine bees7 = lineThrough({{1, 2}, {2, -3}, {3, -1}, {4, 4}, {5, 9}, {6, 1}, {7, -6}});
    bees7.width = 3;
    line.lines.push_back(bees7);
    line.horizontalLines = beesBars({}).horizontalLines;
    // The loop adds to the tooltips and ticks, not to the points it runs over, so its reference
    // stays valid.
    for (const QPointF& p : line.lines[0].points) {
        const QString date = QStringLiteral("%1/3/2024").arg(static_cast<int>(p.x()) * 4);
        line.lines[0].tooltips.push_back(QStringLiteral("BEES: %1\n").arg(p.y(), 0, 'f', 0) + date);
        line.bottom.ticks.push_back({p.x(), date});
    }
    ui::ChartView lineView(line);
    shoot(lineView, {640, 400}, "line_threshold.png", {0, 4});

    // Two rings: one with a zero section, one with three equal ones.
    QWidget pies;
    auto* layout = new QHBoxLayout(&pies);
    // Needs three counts with a sum above 0, as each title is a share of it: {1, 0, 2} gives 33%,
    // 0% and 67%.
    const auto pie = [](std::vector<double> counts) {
        ui::ChartDescription d;
        d.kind = ui::ChartKind::Pie;
        const QColor colors[] = {QColor(0xFFF44336), QColor(0xFFFFEB3B), QColor(0xFF4CAF50)};
        const double total = counts[0] + counts[1] + counts[2];
        for (size_t i = 0; i < 3; ++i) {
            ui::ChartPieSection s;
            s.value = counts[i];
            s.color = colors[i];
            s.title = QStringLiteral("%1%").arg(qRound(counts[i] / total * 100));
            d.pie.sections.push_back(s);
        }
        return d;
    };
    for (auto counts : {std::vector<double>{1, 0, 2}, std::vector<double>{1, 1, 1},
                        std::vector<double>{0, 2, 2}}) {
        // Owned by `pies`, which deletes its children when it goes out of scope.
        auto* v = new ui::ChartView(pie(counts), &pies);
        v->setFont(roboto());
        v->setFixedSize(200, 180);
        layout->addWidget(v);
    }
    pies.resize(640, 200);
    pies.setFont(roboto());
    // The window is not shown, so the layout is applied by hand before the picture is taken.
    layout->activate();
    QImage image(pies.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and white is needed wherever the widgets paint nothing.
    image.fill(Qt::white);
    pies.render(&image);
    ASSERT_TRUE(
        image.save(QDir(qEnvironmentVariable("KORVELA_CHART_SHOTS")).filePath("pie_ring.png")));
}

}  // namespace
