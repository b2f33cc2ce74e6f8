/*
 * Makes a PDF of wellbeing by year group: a header with a legend, a table of counts, a bar chart
 * and a row of pies for each group. saveReportAsPdf carries the statistics into the thread pool,
 * where the chart is built from the stored aggregated records and pdf() turns the report into
 * bytes; the callback then saves them. blocksOf describes the pages as blocks, each a height and a
 * function that paints into the rectangle it is given. The height is stated before anything is
 * painted, so a change to what a block draws needs the same change in its height.
 */
#include "charts/year_group_report.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <map>

#include "charts/chart_aggregated_emo.h"
#include "charts/report_pages.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "record/year_group.h"
#include "ui/chart_view.h"

namespace year_group_report {

namespace {

using report_pages::Block;
using report_pages::drawText;
using report_pages::kGap;
using report_pages::sized;

constexpr double kYearChartHeight = 300;
constexpr double kRowHeight = 18;
constexpr double kPieCellHeight = 210;
constexpr double kPieSize = 160;
constexpr int kPiesPerRow = 3;  // a year group a row: males, females, other or not stated
// The legend row is 18 high and starts 4 below the last text line.
constexpr double kLegendHeight = 22;

// Low-band students per year group title ("Year 7", "No year group").
std::map<QString, int> lowByYear(const emo_stats::EmoStats& stats) {
    // A title seen for the first time starts at 0 and is then counted up. Groups with no low-band
    // student are not in the map at all, which summaryLines prints as 0.
    std::map<QString, int> out;
    for (const emo_stats::LowBeesStudent& s : stats.lowBees) ++out[year_group::title(s.yearGroup)];
    return out;
}

// Lists the blocks in page order. The paint functions run after this has returned, so they capture
// by value: [=] copies the report behind the reference as well as the fonts and lines, and nothing
// refers to locals that are gone.
std::vector<Block> blocksOf(const Report& report, const QFont& font) {
    std::vector<Block> blocks;
    const QFont body = sized(font, 12);
    const auto years = emo_stats::yearGroupsInDisplayOrder(report.stats);

    const QString made = QStringLiteral("Made on %1/%2/%3")
                             .arg(report.madeOn.day())
                             .arg(report.madeOn.month())
                             .arg(report.madeOn.year());
    // Fetched once and used for both the height and the painting, so the two cannot differ. With
    // three lines the height is 30 + 17 * 4 + 22 = 120 plus the gap: the lines start at 47, 64 and
    // 81, the legend at 102, and it ends at 120.
    const QStringList about = aboutLines(report.stats);
    blocks.push_back(
        {30.0 + 17 * (1 + about.size()) + kLegendHeight + kGap, [=](QPainter& p, const QRectF& r) {
             drawText(p, QRectF(r.left(), r.top(), r.width(), 30),
                      QStringLiteral("Emotional Wellbeing by Year Group"), sized(font, 22, true));
             drawText(p, QRectF(r.left(), r.top() + 30, r.width(), 17), made, body);
             // The page stands on its own: what the data covers and what the bands mean.
             for (int i = 0; i < about.size(); ++i)
                 drawText(p, QRectF(r.left(), r.top() + 47 + 17 * i, r.width(), 17), about[i],
                          body);
             // The colour legend of the pies.
             double x = r.left();
             const double y = r.top() + 47 + 17 * about.size() + 4;
             for (const emo_stats::BandLook& band : emo_stats::bandLooks()) {
                 p.fillRect(QRectF(x, y + 3, 12, 12), QColor::fromRgba(band.color));
                 p.setPen(QPen(Qt::black, 0.5));
                 p.drawRect(QRectF(x, y + 3, 12, 12));
                 const QString name = QString::fromLatin1(band.name);
                 drawText(p, QRectF(x + 16, y, 120, 18), name, body);
                 // Moves on by the name's real width in the font it is drawn with: 16 for the box
                 // and its margin, the name, then 24 of space. A name 60 wide puts the next box
                 // 100 further right.
                 x += 16 + QFontMetricsF(body).horizontalAdvance(name) + 24;
             }
         }});

    // The counts as a table: a year group a line.
    const QStringList lines = summaryLines(report.stats);
    // Two rows a year group: a line that holds every band of three sexes is wider than the
    // page, and it wraps rather than losing its end.
    blocks.push_back(
        {report_pages::kSectionTitleHeight + 2 * kRowHeight * std::max<qsizetype>(1, lines.size()) +
             kGap,
         [=](QPainter& p, const QRectF& r) {
             // The height above counts at least one row, so an empty table still has room for the
             // message that takes its place.
             report_pages::drawSectionTitle(p, r, QStringLiteral("Students by band"), font);
             if (lines.isEmpty())
                 drawText(p, QRectF(r.left(), r.top() + 22, r.width(), kRowHeight),
                          QStringLiteral("No averaged data: create the averaged dataset first."),
                          body);
             for (int i = 0; i < lines.size(); ++i) {
                 // Each row is 36 high, two text lines of 18, so the third starts 22 + 72 = 94
                 // below the top.
                 const QRectF row(r.left(), r.top() + 22 + 2 * i * kRowHeight, r.width(),
                                  2 * kRowHeight);
                 p.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
                 p.drawLine(row.bottomLeft(), row.bottomRight());
                 // The separator was drawn with a faint pen; text uses the same pen, so without
                 // this the line would print nearly invisible.
                 p.setPen(Qt::black);
                 p.setFont(sized(font, 11));
                 p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, lines[i]);
             }
         }});

    blocks.push_back(
        {report_pages::kSectionTitleHeight + kYearChartHeight + kGap,
         [=](QPainter& p, const QRectF& r) {
             // The title and the note on the bars share one strip, the note aligned right.
             report_pages::drawSectionTitle(
                 p, r, QStringLiteral("Average wellbeing by year group and sex"), font);
             // Told apart by place as well as colour, for black-and-white print.
             drawText(p, QRectF(r.left(), r.top(), r.width(), 22),
                      QStringLiteral("Left bar: males \u00B7 right bar: females"), sized(font, 11),
                      Qt::AlignRight | Qt::AlignVCenter);
             const QRectF chart(r.left(), r.top() + 22, r.width(), kYearChartHeight);
             // Without aggregated records there is no chart. The message then goes into the top 20
             // of the chart's place, as the rest is cut off by the adjustment, while the block
             // keeps its full height.
             if (report.yearChart)
                 ui::paintChart(p, *report.yearChart, chart, sized(font, 10), Qt::black);
             else
                 drawText(p, chart.adjusted(0, 0, 0, -kYearChartHeight + 20),
                          QStringLiteral("No aggregated data: create the "
                                         "aggregated dataset to include this chart."),
                          body);
         }});

    // The pies, a year group a row, so that rows move to a new page whole. The heading's
    // count is every student of the group; the pies count those with a band.
    for (std::size_t index = 0; index < years.size(); ++index) {
        // The section title belongs to the first row's block, so a page break cannot part it from
        // the pies it introduces.
        const bool heading = index == 0;
        const double height = (heading ? report_pages::kSectionTitleHeight : 0) + kPieCellHeight;
        // A copy for this row's paint function, which runs when the loop and its index are long
        // done.
        const emo_stats::YearGroupCounts y = years[index];
        blocks.push_back(
            {height, [=](QPainter& p, const QRectF& r) {
                 double top = r.top();
                 if (heading) {
                     report_pages::drawSectionTitle(
                         p, r, QStringLiteral("Bands per year group and sex"), font);
                     top += report_pages::kSectionTitleHeight;
                 }
                 drawText(p, QRectF(r.left(), top, r.width(), 18), yearHeading(y),
                          sized(font, 12, true));
                 top += 18;
                 // Three cells and the two gaps between them fill the width exactly; if the gap
                 // were 10, a width of 530 would give cells of 170.
                 const double cell = (r.width() - (kPiesPerRow - 1) * kGap) / kPiesPerRow;
                 int i = 0;
                 for (const auto& [sex, counts] :
                      {std::pair{QStringLiteral("Males"), y.male},
                       std::pair{QStringLiteral("Females"), y.female},
                       std::pair{QStringLiteral("Other or not stated"), y.other}}) {
                     const QRectF c(r.left() + i * (cell + kGap), top, cell, kPieCellHeight - 18);
                     // Adds up the three bands, so students without a score are not in it. It can
                     // be 0 in a group whose heading counts students, and the cell then says
                     // "Missing data" instead of showing a pie without slices.
                     const int total = counts[0] + counts[1] + counts[2];
                     drawText(p, QRectF(c.left(), c.top(), c.width(), 16),
                              year_group::title(y.yearGroup) + u' ' + sex, sized(font, 11, true),
                              Qt::AlignCenter);
                     drawText(p, QRectF(c.left(), c.top() + 16, c.width(), 14),
                              emo_stats::studentCount(total), sized(font, 10), Qt::AlignCenter);
                     const QRectF pie(c.center().x() - kPieSize / 2, c.top() + 30, kPieSize,
                                      kPieSize);
                     if (total == 0)
                         drawText(p, pie, QStringLiteral("Missing data"), sized(font, 11),
                                  Qt::AlignCenter);
                     else
                         ui::paintChart(p, emo_stats::pieChart(counts), pie, sized(font, 10),
                                        Qt::black);
                     drawText(p, QRectF(c.left(), pie.bottom() + 2, c.width(), 14),
                              emo_stats::bandCountsText(counts), sized(font, 9), Qt::AlignCenter);
                     ++i;
                 }
             }});
    }
    return blocks;
}

}  // namespace

// Gives two lines, or three when the date of the first response is known. blocksOf sizes the
// header by this number, so lines can be added here without touching the layout.
QStringList aboutLines(const emo_stats::EmoStats& stats) {
    QStringList lines;
    // Day first and without leading zeros: 5 March prints as 5/3 and the year, the same form as
    // the "Made on" line.
    const auto day = [](const QDate& d) {
        return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
    };
    if (stats.firstResponse.isValid())
        lines << QStringLiteral("Responses from %1 to %2")
                     .arg(day(stats.firstResponse), day(stats.lastResponse));
    lines << QString::fromUtf8(kBandDefinitions);
    lines << QStringLiteral(
        "The bands use each student's average BEES score over all their sittings.");
    return lines;
}

// Compares the group's student count with the sum of its nine band counts. With 30 students of
// whom 28 have a band, the heading ends in "(2 without a BEES score)"; when the numbers agree
// nothing is added.
QString yearHeading(const emo_stats::YearGroupCounts& y) {
    const int banded = y.male[0] + y.male[1] + y.male[2] + y.female[0] + y.female[1] + y.female[2] +
                       y.other[0] + y.other[1] + y.other[2];
    QString text = year_group::title(y.yearGroup) + QStringLiteral(" \u00B7 ") +
                   emo_stats::studentCount(y.students);
    // Students without an average score are in no pie: say so, so that the pies add up.
    if (banded != y.students)
        text += QStringLiteral(" (%1 without a BEES score)").arg(y.students - banded);
    return text;
}

// One line for each year group, in the order the pies use too, so table and pies can be read side
// by side. The low-band number comes from the list of low students and the rest from the band
// counts.
QStringList summaryLines(const emo_stats::EmoStats& stats) {
    const auto low = lowByYear(stats);
    QStringList lines;
    for (const emo_stats::YearGroupCounts& y : emo_stats::yearGroupsInDisplayOrder(stats)) {
        const QString title = year_group::title(y.yearGroup);
        // Looked up with find, as the map is const and a group without low students has no entry.
        const auto it = low.find(title);
        lines << title + QStringLiteral(": ") +
                     emo_stats::studentCount(it == low.end() ? 0 : it->second) +
                     QStringLiteral(" in the low band \u00B7 Males: ") +
                     emo_stats::bandCountsText(y.male) + QStringLiteral(" \u00B7 Females: ") +
                     emo_stats::bandCountsText(y.female) +
                     QStringLiteral(" \u00B7 Other or not stated: ") +
                     emo_stats::bandCountsText(y.other);
    }
    return lines;
}

// Touches no widget, which lets saveReportAsPdf call it on a pool thread.
QByteArray pdf(const Report& report, const QFont& font) {
    return report_pages::pdf(QStringLiteral("Emotional wellbeing by year group"),
                             blocksOf(report, font), font);
}

// Takes the statistics by value and moves them into the job, so the caller's own may change
// meanwhile. Font and date are read here, before the job starts. The QPointer becomes null if the
// widget is deleted before the callbacks run, where a raw pointer would dangle.
void saveReportAsPdf(QWidget* context, emo_stats::EmoStats stats) {
    const QFont font = QGuiApplication::font();
    const QDate today = QDate::currentDate();
    QPointer<QWidget> target(context);
    ops::runner().read<QByteArray>(
        context, boxes::kAggregatedDataName, std::nullopt,
        [stats = std::move(stats), font, today](const std::vector<store::Value>& records) {
            // Copied rather than moved: the lambda is not mutable, so its captured statistics are
            // const.
            Report r{stats, std::nullopt, today};
            // The records serve the bar chart alone. When there are none yearChart stays empty and
            // the report is still made, with a message in the chart's place.
            if (!records.empty())
                r.yearChart =
                    ChartAggregatedEmo::buildChart(ChartAggregatedEmo::buildData(records));
            return pdf(r, font);
        },
        [target](QByteArray bytes) {
            report_pages::save(target, QString::fromLatin1(kFileBaseName), std::move(bytes));
        },
        [target](const QString& error) { report(target, report_pages::saveFailedText(error)); },
        QStringLiteral("Making the report"));
}

}  // namespace year_group_report
