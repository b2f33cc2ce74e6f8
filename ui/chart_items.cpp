// The items of a chart in drawing order and the texts that speak for them (tooltips and
// accessible lines).
#include "chart_geometry.h"

namespace ui {
namespace {

// The order of the tests matters: the group has to be proven in range before its rods are looked
// up, and negative indices must fail before the cast to size_t turns them into huge ones.
bool validBar(const ChartDescription& d, int group, int rod) {
    return group >= 0 && group < static_cast<int>(d.bars.groups.size()) && rod >= 0 &&
           rod < static_cast<int>(d.bars.groups[static_cast<size_t>(group)].rods.size());
}

bool validSpot(const ChartDescription& d, int line, int point) {
    return line >= 0 && line < static_cast<int>(d.lines.size()) && point >= 0 &&
           point < static_cast<int>(d.lines[static_cast<size_t>(line)].points.size());
}

// A pie has a single series, 0. Sections with a zero, negative or NaN value count as absent,
// matching what chartItems lists.
bool validSection(const ChartDescription& d, int series, int section) {
    return series == 0 && section >= 0 && section < static_cast<int>(d.pie.sections.size()) &&
           d.pie.sections[static_cast<size_t>(section)].value > 0;
}

// Six significant digits without trailing zeros: 2.50 gives "2.5", 1234567 gives "1.23457e+06".
QString number(double v) { return QString::number(v, 'g', 6); }

}  // namespace

// Yields just the pairs that the valid... checks above accept, so a listed item can be passed
// straight to the text functions below.
std::vector<std::pair<int, int>> chartItems(const ChartDescription& d) {
    std::vector<std::pair<int, int>> items;
    switch (d.kind) {
        case ChartKind::Bar:
            for (size_t g = 0; g < d.bars.groups.size(); ++g)
                for (size_t r = 0; r < d.bars.groups[g].rods.size(); ++r)
                    items.emplace_back(static_cast<int>(g), static_cast<int>(r));
            break;
        case ChartKind::Line:
            for (size_t l = 0; l < d.lines.size(); ++l)
                for (size_t p = 0; p < d.lines[l].points.size(); ++p)
                    items.emplace_back(static_cast<int>(l), static_cast<int>(p));
            break;
        case ChartKind::Pie:
            // Skipped sections leave a gap in the numbering, as the index stays the position in
            // the description: values 3, 0, 5 give (0, 0) and (0, 2).
            for (size_t s = 0; s < d.pie.sections.size(); ++s)
                if (d.pie.sections[s].value > 0) items.emplace_back(0, static_cast<int>(s));
            break;
    }
    return items;
}

// An index out of range ends in the same empty string as an item without a tooltip, so callers
// can't tell the two apart.
QString chartTooltipText(const ChartDescription& d, int series, int index) {
    QString text;
    switch (d.kind) {
        case ChartKind::Bar:
            if (validBar(d, series, index))
                text = d.bars.groups[static_cast<size_t>(series)]
                           .rods[static_cast<size_t>(index)]
                           .tooltip;
            break;
        case ChartKind::Line:
            if (validSpot(d, series, index)) {
                const std::vector<QString>& tips = d.lines[static_cast<size_t>(series)].tooltips;
                // The tooltip list is separate from the points and may be shorter; points past its
                // end have no tooltip.
                if (static_cast<size_t>(index) < tips.size())
                    text = tips[static_cast<size_t>(index)];
            }
            break;
        case ChartKind::Pie:
            if (validSection(d, series, index)) {
                const ChartPieSection& s = d.pie.sections[static_cast<size_t>(index)];
                // The colon appears only when both parts are there, so a section with just one of
                // them shows it alone.
                if (s.name.isEmpty())
                    text = s.title;
                else if (s.title.isEmpty())
                    text = s.name;
                else
                    text = s.name + QStringLiteral(": ") + s.title;
            }
            break;
    }
    return text;
}

QString chartAccessibleLine(const ChartDescription& d, int series, int index) {
    QString text = chartTooltipText(d, series, index);
    // The checks are repeated because an empty text may also mean a bad index; in that case no
    // branch applies and the result stays empty.
    if (text.isEmpty()) {
        if (d.kind == ChartKind::Bar && validBar(d, series, index)) {
            const ChartRod& rod =
                d.bars.groups[static_cast<size_t>(series)].rods[static_cast<size_t>(index)];
            // Only the rod's end is told; a rod that starts away from zero doesn't mention its
            // fromY.
            text = number(rod.toY);
        } else if (d.kind == ChartKind::Line && validSpot(d, series, index)) {
            const QPointF p =
                d.lines[static_cast<size_t>(series)].points[static_cast<size_t>(index)];
            text = QStringLiteral("x %1, y %2").arg(number(p.x()), number(p.y()));
        } else if (d.kind == ChartKind::Pie && validSection(d, series, index)) {
            text = number(d.pie.sections[static_cast<size_t>(index)].value);
        }
    }
    // "Mon\n5" becomes "Mon, 5". Empty lines are kept, so a double break leaves two separators in
    // a row.
    return text.split(QLatin1Char('\n')).join(QStringLiteral(", "));
}

}  // namespace ui
