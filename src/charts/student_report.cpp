/*
 * Gathers one student's survey rows into a Report and lays it out as four blocks: header,
 * wellbeing chart, grid of small measure charts and table of the latest answers. Both build
 * overloads end in buildFromRows, which expects the rows in ascending order of response time,
 * because it takes the last one as the newest. Painting and PDF output go through blocksOf, which
 * reads nothing but the Report, so the survey rows may be gone by then. Page breaks, footer and
 * scaling are left to report_pages.
 */
#include "charts/student_report.h"

#include <QPainter>
#include <algorithm>

#include "charts/chart_actions.h"
#include "charts/chart_support.h"
#include "charts/my_chart_measure.h"
#include "charts/report_pages.h"
#include "record/student_name.h"
#include "record/value_text.h"
#include "record/year_group.h"
#include "ui/chart_view.h"

namespace student_report {

namespace {

using report_pages::Block;
using report_pages::drawText;
using report_pages::kGap;
using report_pages::sized;

constexpr double kWellbeingChartHeight = 280;
constexpr int kGridColumns = 4;
constexpr double kCellHeight = 176;
constexpr double kCellTitleHeight = 18;
constexpr double kTableRowHeight = 17;
// The small charts' bars: seven side by side in a cell a quarter of the page wide.
constexpr double kSmallBarWidth = 10;
constexpr double kSmallBarRadius = 3;

const QString kNotAnswered = QStringLiteral("\u2014");

// Says what the small charts hold: the last seven responses, or all there are when fewer.
QString answersOverTitle(const std::vector<Measure>& measures) {
    // The measure with the most points decides: counts of 3 and 5 give "all 5 responses". With
    // seven points the range may have cut older ones off, so that title does not speak of all
    // responses.
    constexpr std::size_t kShown = 7;
    std::size_t most = 0;
    for (const Measure& m : measures) most = std::max(most, m.points.size());
    if (most >= kShown) return QStringLiteral("Answers over the last 7 responses");
    if (most == 0) return QStringLiteral("Answers: no responses yet");
    if (most == 1) return QStringLiteral("Answers at the only response so far");
    return QStringLiteral("Answers over all %1 responses so far").arg(most);
}

// Each block's height is fixed here and must agree with what its lambda draws. With five header
// lines and seven measures the heights are 127 + 314 + 398 + 102 = 941, which fits the 1015
// between the top margin and the footer, so the report stays on one page. The lambdas capture by
// value and hold their own copies of the report and fonts, so the blocks may outlive the
// arguments.
std::vector<Block> blocksOf(const Report& report, const QFont& font) {
    std::vector<Block> blocks;
    const QFont title = sized(font, 22, true);
    const QFont body = sized(font, 12);

    // Fetched before the block is made, because the number of lines sets its height: five lines
    // give 30 + 85 + 12 = 127.
    const QStringList lines = headerLines(report);
    blocks.push_back(
        {30.0 + 17.0 * lines.size() + kGap, [=](QPainter& p, const QRectF& r) {
             // The name keeps clear of the document's label at the right.
             drawText(p, QRectF(r.left(), r.top(), r.width() - 140, 30), report.name, title);
             drawText(p, QRectF(r.left(), r.top(), r.width(), 30),
                      QStringLiteral("Wellbeing report"), body, Qt::AlignRight | Qt::AlignVCenter);
             for (int i = 0; i < lines.size(); ++i)
                 drawText(p, QRectF(r.left(), r.top() + 30 + 17 * i, r.width(), 17), lines[i],
                          body);
             p.setPen(QPen(Qt::black, 1));
             p.drawLine(QPointF(r.left(), r.bottom() - 4), QPointF(r.right(), r.bottom() - 4));
         }});

    blocks.push_back(
        {22.0 + kWellbeingChartHeight + kGap, [=](QPainter& p, const QRectF& r) {
             report_pages::drawSectionTitle(p, r, QStringLiteral("Emotional Wellbeing"), font);
             ui::paintChart(p, MyEmoPage::describeChart(report.wellbeing),
                            QRectF(r.left(), r.top() + 22, r.width(), kWellbeingChartHeight),
                            sized(font, 10), Qt::black);
         }});

    // Rounds up, so that a partly filled last row gets its height: seven measures in four columns
    // give (7 + 3) / 4 = 2 rows.
    const int gridRows =
        (static_cast<int>(report.measures.size()) + kGridColumns - 1) / kGridColumns;
    const QString answersTitle = answersOverTitle(report.measures);
    blocks.push_back(
        {22.0 + gridRows * (kCellHeight + kGap), [=](QPainter& p, const QRectF& r) {
             report_pages::drawSectionTitle(p, r, answersTitle, font);
             // The gaps lie between the columns only: a content width of 714 gives (714 - 36) / 4
             // = 169.5 per cell. Measure 5 then falls in column 1 of row 1, at 181.5 from the left
             // and 22 + 188 = 210 from the top.
             const double cellWidth = (r.width() - (kGridColumns - 1) * kGap) / kGridColumns;
             for (std::size_t i = 0; i < report.measures.size(); ++i) {
                 const Measure& m = report.measures[i];
                 const QRectF cell(
                     r.left() + static_cast<double>(i % kGridColumns) * (cellWidth + kGap),
                     r.top() + 22 + static_cast<double>(i / kGridColumns) * (kCellHeight + kGap),
                     cellWidth, kCellHeight);
                 drawText(p, QRectF(cell.left(), cell.top(), cell.width(), kCellTitleHeight),
                          QString::fromUtf8(m.row->title), sized(font, 10, true));
                 // A local copy to adapt: the measure screens get their description from the same
                 // function and keep their own bar widths and axis title.
                 ui::ChartDescription d = MyChartMeasure::describeChart(*m.row, m.points);
                 // The cell's title names the measure; the bars narrow to fit seven.
                 d.left.name.clear();
                 for (ui::ChartBarGroup& g : d.bars.groups)
                     for (ui::ChartRod& rod : g.rods) {
                         rod.width = kSmallBarWidth;
                         rod.radius = kSmallBarRadius;
                     }
                 ui::paintChart(p, d,
                                QRectF(cell.left(), cell.top() + kCellTitleHeight, cell.width(),
                                       cell.height() - kCellTitleHeight),
                                sized(font, 8), Qt::black);
             }
         }});

    // The latest sitting's answers, two measures a line.
    QStringList labels;
    // Runs parallel to `labels`: whatever is added to one must be added to the other, since the
    // table reads both by the same index.
    QStringList answers;
    for (const Measure& m : report.measures) {
        labels << QString::fromUtf8(m.row->title);
        answers << (m.latestAnswer.isEmpty() ? kNotAnswered : m.latestAnswer);
    }
    labels << QStringLiteral("Emotional wellbeing (BEES score)");
    // Tests whether there is a change record, not the number, so a score of 0 prints as 0 and not
    // as the dash.
    answers << (report.change ? QString::number(report.change->latest.score) : kNotAnswered);
    // Half the entries, rounded up: seven measures and the score make 8 entries in 4 lines. The
    // score is always added, so this is at least 1 and the divisions by it below are defined.
    const int tableRows = static_cast<int>((labels.size() + 1) / 2);
    const QString when = report.latestSitting ? student_rows::formatDate(*report.latestSitting)
                                              : QStringLiteral("no sitting");
    blocks.push_back(
        {22.0 + tableRows * kTableRowHeight + kGap, [=](QPainter& p, const QRectF& r) {
             report_pages::drawSectionTitle(
                 p, r, QStringLiteral("Answers at the latest sitting (") + when + QLatin1Char(')'),
                 font);
             const double half = (r.width() - kGap) / 2;
             const QFont label = sized(font, 11);
             const QFont value = sized(font, 11, true);
             for (int i = 0; i < labels.size(); ++i) {
                 const QRectF row(r.left() + (i / tableRows) * (half + kGap),
                                  r.top() + 22 + (i % tableRows) * kTableRowHeight, half,
                                  kTableRowHeight);
                 p.setPen(QPen(QColor(0, 0, 0, 60), 0.5));
                 p.drawLine(row.bottomLeft(), row.bottomRight());
                 // The label gets the left 65 % of the half and the answer the right 35 %, so the
                 // two cannot overlap; a longer text is cut with an ellipsis.
                 drawText(p, row.adjusted(0, 0, -half * 0.35, 0), labels[i], label);
                 drawText(p, row.adjusted(half * 0.65, 0, 0, 0), answers[i], value,
                          Qt::AlignRight | Qt::AlignVCenter);
             }
         }});
    return blocks;
}

}  // namespace

namespace {
// Declared ahead so that both build overloads can share it.
Report buildFromRows(const std::vector<SurveyResponsePtr>& rows, const StudentIdentity& student,
                     QDate madeOn);
}  // namespace

Report build(const std::vector<store::Value>& values, const StudentIdentity& student,
             QDate madeOn) {
    // The filter accepts every row, since the report needs the answers to all the measures as well
    // as the scores.
    return buildFromRows(
        student_rows::studentRows(values, student, [](const SurveyResponse&) { return true; }),
        student, madeOn);
}

// The rows are taken as given, neither filtered nor sorted here: they must belong to this student,
// ascend by response time and contain no null pointer.
Report build(std::span<const SurveyResponse* const> studentRows, const StudentIdentity& student,
             QDate madeOn) {
    // Borrowed, as the caller's rows are: nothing of the report keeps a row.
    std::vector<SurveyResponsePtr> rows;
    rows.reserve(studentRows.size());
    // An empty owner paired with a raw pointer: the row is read through it but not deleted, so it
    // has to live until this call returns.
    for (const SurveyResponse* r : studentRows) rows.emplace_back(SurveyResponsePtr(), r);
    return buildFromRows(rows, student, madeOn);
}

namespace {
Report buildFromRows(const std::vector<SurveyResponsePtr>& rows, const StudentIdentity& student,
                     QDate madeOn) {
    Report report;
    report.name = student.label().simplified();
    report.madeOn = madeOn;
    if (!rows.empty()) {
        const SurveyResponse& newest = *rows.back();
        // As the pickers write it, whatever form of a name handed in alone.
        if (const QString shown = student_name::displayName(newest);
            student.byNameOnly() && !shown.isEmpty())
            report.name = shown;
        // A missing value becomes an empty string; headerLines leaves out an empty school or sex.
        report.yearGroup = newest.yearGroup().toOptional().value_or(QString()).trimmed();
        report.school = newest.school().toOptional().value_or(QString()).trimmed();
        report.sex = newest.sex().toOptional().value_or(QString()).trimmed();
        // Provisional: the latest sitting with a score replaces it below. The newest row's time
        // stands only for a student without any scored sitting.
        report.latestSitting = newest.responseTime();
    }
    report.change = wellbeing_changes::changeOf(student, rows);
    std::vector<SurveyResponsePtr> scored;
    for (const auto& r : rows)
        if (student_rows::hasBeesScore(*r)) scored.push_back(r);
    report.wellbeing =
        MyEmoPage::getEmotionalWellbeingData(scored, QString::fromLatin1(chart::kAllResponses));
    if (!report.wellbeing.empty()) report.latestSitting = report.wellbeing.back().time;

    // The sitting of the latest score: from its first row to the next sitting's first row
    // (none without any row: then no answer is tabled).
    std::optional<std::int64_t> sittingFrom;
    // Stays unset when no later sitting follows; the window is then open at its end. For sittings
    // starting at 100, 200 and 300 and a latest score at 200, the loop ends with from = 200 and to
    // = 300, so a row at 300 is already outside. Stopping at the first later sitting relies on
    // ascending order.
    std::optional<std::int64_t> sittingTo;
    if (report.latestSitting) {
        const std::int64_t at = report.latestSitting->microsSinceEpoch;
        for (const auto& first : student_rows::uniqueSittings(rows)) {
            const std::int64_t t = first->responseTime().microsSinceEpoch;
            if (t <= at) {
                sittingFrom = t;
            } else {
                sittingTo = t;
                break;
            }
        }
    }
    // A measure without answers is added too, so the grid and the table keep the same seven places
    // for every student.
    for (const MeasureChartRow& row : kMeasureChartRows) {
        Measure m;
        // Points into the constant table, which lives as long as the program, so a Report can be
        // copied and kept freely.
        m.row = &row;
        std::vector<SurveyResponsePtr> answered;
        const QString question = QString::fromUtf8(row.questionId);
        for (const auto& r : rows)
            if (r->questionId() == question) answered.push_back(r);
        // Repeated rows of one occasion are reduced before the range is cut, so that they do not
        // use up places among the seven.
        m.points = MyChartMeasure::pointsFor(chart::selectOccasionsForRange(
            student_rows::uniqueOccasions(answered), QString::fromLatin1(chart::kLast7)));
        // The sitting's earliest answer, as the sitting's earliest row gives its score.
        for (const auto& r : answered) {
            // The start belongs to the window and the end does not. Without a sitting nothing
            // matches, and the answer stays empty and prints as the dash.
            const std::int64_t t = r->responseTime().microsSinceEpoch;
            if (sittingFrom && t >= *sittingFrom && (!sittingTo || t < *sittingTo)) {
                m.latestAnswer = r->answer().trimmed();
                break;
            }
        }
        report.measures.push_back(std::move(m));
    }
    return report;
}
}  // namespace

QString fileBaseName(const QString& name) {
    return chart_actions::fileBaseName({name, QStringLiteral("wellbeing report"), {}});
}

// Gives three lines without a change record and five with one; blocksOf sizes the header by this
// count, so lines can be added here without touching the layout.
QStringList headerLines(const Report& report) {
    QStringList where;
    where << year_group::title(report.yearGroup);
    if (!report.school.isEmpty()) where << report.school;
    if (!report.sex.isEmpty()) where << report.sex;
    QStringList lines;
    lines << where.join(QStringLiteral(" \u00B7 "));
    // Expected in ascending order: front() is taken as the first sitting and back() as the last.
    const auto& w = report.wellbeing;
    if (w.empty()) {
        lines << QStringLiteral("No sitting with a wellbeing score");
    } else {
        lines << (w.size() == 1
                      ? QStringLiteral("1 sitting, on ") + student_rows::formatDate(w.front().time)
                      : QStringLiteral("%1 sittings, from ").arg(w.size()) +
                            student_rows::formatDate(w.front().time) + QStringLiteral(" to ") +
                            student_rows::formatDate(w.back().time));
    }
    if (report.change) {
        const auto& c = *report.change;
        QString latest = QStringLiteral("Latest score: ") + QString::number(c.latest.score) +
                         QStringLiteral(" on ") + student_rows::formatDate(c.latest.time);
        // The -1 is plain text here, while the decision comes from lowRun; a different threshold
        // has to be changed in both places.
        if (c.lowRun > 0) latest += QStringLiteral(", below the follow-up threshold (-1)");
        lines << latest;
        // Without an earlier score to compare with, a sentence takes the line's place, so the
        // header keeps its height.
        lines << (c.previous ? QStringLiteral("Change since the previous sitting: ") +
                                   wellbeing_changes::changeText(c) + QStringLiteral(" (from ") +
                                   QString::number(c.previous->score) + QStringLiteral(" on ") +
                                   student_rows::formatDate(c.previous->time) + QLatin1Char(')')
                             : QStringLiteral("No previous sitting to compare with"));
    }
    // Day and month are written without leading zeros: 5 March 2024 becomes 5/3/2024.
    lines << QStringLiteral("Made on %1/%2/%3")
                 .arg(report.madeOn.day())
                 .arg(report.madeOn.month())
                 .arg(report.madeOn.year());
    return lines;
}

// The list can serve as one part of report_pages::paintParts or pdfOfParts, which puts several
// reports into one document.
std::vector<Block> blocks(const Report& report, const QFont& font) {
    return blocksOf(report, font);
}

int paint(QPagedPaintDevice& device, const Report& report, const QFont& font) {
    // The temporary list lives until the call returns, which is enough because painting is
    // finished by then.
    return report_pages::paint(device, blocksOf(report, font), font);
}

QByteArray pdf(const Report& report, const QFont& font) {
    // This is the title inside the document; the name of the saved file comes from fileBaseName.
    return report_pages::pdf(report.name + QStringLiteral(" - wellbeing report"),
                             blocksOf(report, font), font);
}

}  // namespace student_report
