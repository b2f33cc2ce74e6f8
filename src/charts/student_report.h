#pragma once
// One student's wellbeing report for a meeting: a header with who the student is and how
// the latest sitting went, the wellbeing chart with its threshold, the seven measure
// charts in a grid, the latest sitting's answers and a confidentiality footer, on A4
// portrait pages. The charts are the screens' own descriptions, painted as vectors by
// ui::paintChart.
//
// build() is pure (a snapshot off the UI thread); paint() and pdf() touch no widget and
// may run on any thread.

#include <QByteArray>
#include <QDate>
#include <QFont>
#include <QString>
#include <optional>
#include <span>
#include <vector>

#include "charts/chart_emo.h"
#include "charts/my_chart_measure.h"
#include "charts/report_pages.h"
#include "datasets/wellbeing_changes.h"
#include "store/value.h"

class QPagedPaintDevice;

namespace student_report {

struct Measure {
    const MeasureChartRow* row = nullptr;
    std::vector<MyChartMeasure::ChartPoint> points;  // the last 7 occasions, as on screen
    QString latestAnswer;  // at the latest sitting, trimmed; "" when not answered then
};

struct Report {
    QString name;       // the student's label, white space collapsed
    QString yearGroup;  // of the latest row; "" when absent
    QString school;
    QString sex;
    std::optional<wellbeing_changes::StudentChange> change;  // none without any score
    std::vector<MyEmoPage::ChartData> wellbeing;             // every sitting
    std::vector<Measure> measures;                           // the seven, in menu order
    std::optional<store::DateTime> latestSitting;            // the sitting whose answers are tabled
    QDate madeOn;
};

// The report of `student` (their rows as the charts find them) from the stored values.
Report build(const std::vector<store::Value>& values, const StudentIdentity& student, QDate madeOn);
// As above from the student's own rows, ascending by response time (as
// student_rows::rowsByStudent groups them); the rows need only live during the call.
Report build(std::span<const SurveyResponse* const> rows, const StudentIdentity& student,
             QDate madeOn);

// "Anna Smith - wellbeing report": the file's name without extension, by the rules of a
// saved chart picture.
QString fileBaseName(const QString& name);

// The header's lines, as printed (for the screen and for tests).
QStringList headerLines(const Report& report);

// Paints every page on `device` (A4 portrait is set), a new page for each after the first;
// returns the number of pages. `font` gives the family; sizes are the report's own.
int paint(QPagedPaintDevice& device, const Report& report, const QFont& font);

// The report's blocks, for a document that holds more than this report.
std::vector<report_pages::Block> blocks(const Report& report, const QFont& font);

// The report as PDF bytes.
QByteArray pdf(const Report& report, const QFont& font);

}  // namespace student_report
