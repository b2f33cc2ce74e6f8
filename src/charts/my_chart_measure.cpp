/*
 * Shows one student's survey answers as a chart with a selector for the range of responses.
 * StudentChartPage does the shared work: its constructor starts a read off the UI thread,
 * applyResponses() keeps the rows, and rebuild() draws them, again after each change of range.
 * What is drawn comes from the derived class through buildChart(). MyChartMeasure supplies it for
 * a single question: it filters the rows by question id, reduces them to occasions, numbers these
 * from 1 and makes a bar of each.
 */
#include "charts/my_chart_measure.h"

#include <QComboBox>
#include <QDate>
#include <QDebug>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "charts/chart_actions.h"
#include "charts/chart_support.h"
#include "datasets/data_by_name.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "ui/chart_view.h"

// ---- StudentChartPage ------------------------------------------------------------------

namespace {

// Room per bar or point (a 40 px bar and a gap; a turned date) and for the left axis.
constexpr int kMinSlotWidth = 48;
constexpr int kAxesWidth = 140;

}  // namespace

// The chart starts from the empty description passed in, because a derived buildChart() cannot be
// reached while this constructor runs. The load comes last, once the widgets that its result
// updates exist.
StudentChartPage::StudentChartPage(const QString& title, StudentIdentity student,
                                   ui::ChartDescription emptyChart, RowFilter keep, QWidget* parent)
    : ui::Page(title, parent),
      m_student(std::move(student)),
      m_name(m_student.label()),
      m_selectedRange(QString::fromLatin1(chart::kLast7)) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_chart = new ui::ChartView(std::move(emptyChart));
    m_chart->setObjectName(QStringLiteral("StudentChart"));
    m_chart->setAccessibleName(title);
    // A narrow window scrolls the plot sideways instead of crowding many bars; the axis
    // and the selector stay in view.
    column->addWidget(m_chart, 1);

    m_rangeSelector = new QComboBox;
    m_rangeSelector->setObjectName(QStringLiteral("RangeSelector"));
    m_rangeSelector->setAccessibleName(QStringLiteral("Responses shown"));
    m_rangeSelector->addItems(chart::rangeChoices());
    // Set before the connection, so it does not call setSelectedRange().
    m_rangeSelector->setCurrentText(m_selectedRange);
    connect(m_rangeSelector, &QComboBox::currentTextChanged, this,
            &StudentChartPage::setSelectedRange);
    // The selector stays centred; the picture actions sit at the right of its row.
    auto* row = new QGridLayout;
    row->setColumnStretch(0, 1);
    row->setColumnStretch(2, 1);
    row->addWidget(m_rangeSelector, 0, 1);
    // The picture is put together when the callback runs, so its notes and table are those of the
    // latest rebuild().
    row->addWidget(chart_actions::makeActions(
                       this,
                       [this, title] {
                           chart_actions::Picture picture{title, m_name.simplified(), {m_chart}};
                           if (!m_dateRange.isEmpty())
                               picture.notes << QStringLiteral("Responses from ") + m_dateRange;
                           picture.table = m_table;
                           return picture;
                       }),
                   0, 2, Qt::AlignRight);
    column->addLayout(row);
    setBody(body, false);
    // Whose chart it is, in the title bar as on a saved picture.
    if (!m_name.simplified().isEmpty())
        setTitle(title + QStringLiteral(" \u2014 ") + m_name.simplified());

    loadResponses(std::move(keep));
}

void StudentChartPage::setSelectedRange(const QString& range) {
    m_selectedRange = range;
    {
        // The selector's own signal leads back to this method; blocked, it cannot start a second
        // rebuild when the range is set from code.
        const QSignalBlocker quiet(m_rangeSelector);
        m_rangeSelector->setCurrentText(range);
    }
    // Before the rows arrive there is nothing to redraw; the load draws with this range.
    if (m_loaded) rebuild();
}

// A failed read shows its error and does not set m_loaded, so a later change of range redraws
// nothing.
void StudentChartPage::loadResponses(RowFilter keep) {
    // Matching names over a large school's rows takes long enough to stall the window:
    // it runs on the committed snapshot in the thread pool.
    ops::runner().read<std::vector<SurveyResponsePtr>>(
        this, boxes::kSurveyResponses, surveyResponseType(),
        [keep = std::move(keep), student = m_student](const std::vector<store::Value>& values) {
            return student_rows::studentRows(values, student, keep);
        },
        [this](std::vector<SurveyResponsePtr> rows) { applyResponses(std::move(rows)); },
        [this](const QString& error) { setError(error); });
}

void StudentChartPage::applyResponses(std::vector<SurveyResponsePtr> rows) {
    m_responses = std::move(rows);
    m_loaded = true;
    // The rows and the flag are set first, because the derived class reads responses() in this
    // hook.
    responsesLoaded();
    rebuild();
}

// Derives the date range, the table and the width from the finished description, so bars and lines
// are served alike.
void StudentChartPage::rebuild() {
    ui::ChartDescription d = buildChart();
    // The dates under the points are the occasions shown: their range and the numbers go
    // with a shared picture.
    QDate first;
    QDate last;
    QStringList lines;
    const bool bars = !d.bars.groups.empty();
    lines << (bars ? QStringLiteral("Date\tAnswer\tScore") : QStringLiteral("Date\tBEES score"));
    const auto dateAt = [&d](double x) { return d.bottom.labelAt(x); };
    const auto note = [&](const QString& date) {
        // The label's text is parsed back, so this format must match the one the labels are
        // written in. A label that is no date is left out of the range but keeps its line in the
        // table.
        const QDate day = QDate::fromString(date, QStringLiteral("d/M/yyyy"));
        if (!day.isValid()) return;
        if (!first.isValid() || day < first) first = day;
        if (!last.isValid() || day > last) last = day;
    };
    for (const ui::ChartBarGroup& g : d.bars.groups) {
        // A group without rods adds neither a date nor a line, and only the first rod of a group
        // is read.
        if (g.rods.empty()) continue;
        const ui::ChartRod& rod = g.rods.front();
        note(dateAt(g.x));
        lines << QStringList{dateAt(g.x), rod.tooltip.section(u'\n', 0, 0),
                             QString::number(rod.toY)}
                     .join(u'\t');
    }
    for (const ui::ChartLine& line : d.lines) {
        for (const QPointF& p : line.points) {
            note(dateAt(p.x()));
            lines << dateAt(p.x()) + u'\t' + QString::number(p.y());
        }
    }
    m_dateRange = chart_actions::dateRangeText(first, last);
    // A single line is the heading alone, so a chart without data gives an empty table.
    m_table = lines.size() > 1 ? lines.join(u'\n') + u'\n' : QString();
    // The longest series decides the width: 7 bars need 7 * 48 + 140 = 476, an empty chart 140.
    std::size_t items = d.bars.groups.size();
    for (const ui::ChartLine& line : d.lines) items = std::max(items, line.points.size());
    m_chart->setScrollWidth(static_cast<int>(items) * kMinSlotWidth + kAxesWidth);
    // Moved away last, as dateAt() and the counts above read it.
    m_chart->setDescription(std::move(d));
}

// ---- MyChartMeasure --------------------------------------------------------------------

namespace {

constexpr double kBarWidth = 40;
constexpr double kBarRadius = 10;

// The point of bar x (x truncated), or null outside 1..points.
const MyChartMeasure::ChartPoint* pointAt(const std::vector<MyChartMeasure::ChartPoint>& points,
                                          double x) {
    // NaN would slip through the range test below, since its comparisons there are false, and it
    // cannot be cast to an index.
    if (!std::isfinite(x)) return nullptr;
    // Bars count from 1: 2.7 becomes 2 and gives points[1], while 0.9 becomes 0 and gives null.
    const double k = std::trunc(x);
    if (k < 1 || k > static_cast<double>(points.size())) return nullptr;
    return &points[static_cast<std::size_t>(k) - 1];
}

}  // namespace

// The base is built before m_row, so describeChart() is given the parameter. The filter holds its
// own copy of the question id, as it is still used after this constructor.
MyChartMeasure::MyChartMeasure(const MeasureChartRow& row, StudentIdentity student, QWidget* parent)
    : StudentChartPage(
          QString::fromUtf8(row.title), std::move(student), describeChart(row, {}),
          [questionId = QString::fromUtf8(row.questionId)](const SurveyResponse& r) {
              return r.questionId() == questionId;
          },
          parent),
      m_row(row) {}

QString MyChartMeasure::logPrefix() const {
    return QString::fromUtf8(m_row.className) + QStringLiteral(": ");
}

void MyChartMeasure::responsesLoaded() {
    qDebug().noquote().nospace() << logPrefix() << "loaded raw rows=" << responses().size()
                                 << " for \"" << name() << "\"";
}

ui::ChartDescription MyChartMeasure::buildChart() {
    return describeChart(m_row, buildChartPoints());
}

// Occasions are worked out before the range is applied, so the range counts occasions and not
// rows.
std::vector<MyChartMeasure::ChartPoint> MyChartMeasure::buildChartPoints() {
    const auto occasions = student_rows::uniqueOccasions(responses());
    auto points = pointsFor(chart::selectOccasionsForRange(occasions, selectedRange()));
    qDebug().noquote().nospace() << logPrefix() << "unique occasions total=" << occasions.size()
                                 << ", selected=" << points.size() << " (" << selectedRange()
                                 << ")";
    return points;
}

// An answer without a score counts as 0: it keeps its slot and date, with a bar of no height.
double MyChartMeasure::answerToScore(const QString& answer) {
    return answerScore(answer.trimmed()).value_or(0.0);
}

std::vector<MyChartMeasure::ChartPoint> MyChartMeasure::pointsFor(
    const std::vector<SurveyResponsePtr>& selected) {
    std::vector<ChartPoint> points;
    points.reserve(selected.size());
    for (const auto& r : selected) {
        // The index comes from the size before the push, so the first point gets 1, as pointAt()
        // expects.
        points.push_back(
            {static_cast<int>(points.size()) + 1, r->responseTime(), answerToScore(r->answer())});
    }
    return points;
}

QString MyChartMeasure::bottomLabel(const std::vector<ChartPoint>& points, double x) {
    const ChartPoint* p = pointAt(points, x);
    return p ? student_rows::formatDate(p->time) : QString();
}

// The order of the two lines matters: rebuild() takes the first one as the answer in its table.
QString MyChartMeasure::tooltipText(const std::vector<ChartPoint>& points, double x,
                                    double height) {
    return chart::answerScaleLabel(height) + QLatin1Char('\n') + bottomLabel(points, x);
}

// Without points it still gives the axes and the 0 to 3 scale, which is the empty chart shown
// until the rows arrive.
ui::ChartDescription MyChartMeasure::describeChart(const MeasureChartRow& row,
                                                   const std::vector<ChartPoint>& points) {
    ui::ChartDescription d = chart::baseDescription(ui::ChartKind::Bar);
    d.minY = 0;
    d.maxY = 3;
    d.bars.alignment = ui::ChartGroupsAlignment::SpaceEvenly;
    std::vector<ui::ChartTick> dates;
    // Bar and tick share the index as their x, which is how a bar finds its date: a second point
    // with score 2 gives a rod from 0 to 2 at x = 2 and a tick at 2.0.
    for (const ChartPoint& p : points) {
        ui::ChartBarGroup group;
        group.x = p.index;
        group.rods.push_back({0, p.score, QColor(chart::kSeriesColor), kBarWidth, kBarRadius,
                              ui::ChartRodCorners::All, tooltipText(points, p.index, p.score)});
        d.bars.groups.push_back(std::move(group));
        dates.push_back({static_cast<double>(p.index), bottomLabel(points, p.index)});
    }
    d.left = chart::answerScaleAxis(QString::fromUtf8(row.axisTitle));
    d.bottom = chart::rotatedBottomAxis(std::move(dates));
    return d;
}
