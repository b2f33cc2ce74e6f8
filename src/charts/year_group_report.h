#pragma once
// The year groups' wellbeing report for a staff meeting, readable on its own: the days the
// data spans, what the bands mean and the pies' colours; per year group the band counts of
// its male, female and other students and the number of its students in the low band, the
// year-group wellbeing chart (when the aggregated dataset is built), and the pies of each
// year group and sex with their counts. A4 portrait, as many pages as the year groups need.

#include <QDate>
#include <QFont>
#include <QStringList>
#include <optional>
#include <vector>

#include "charts/emo_wellbeing_stats_data.h"
#include "ui/chart_description.h"

class QWidget;

namespace year_group_report {

inline constexpr const char* kFileBaseName = "wellbeing_report";

struct Report {
    emo_stats::EmoStats stats;
    std::optional<ui::ChartDescription> yearChart;  // none without aggregated data
    QDate madeOn;
};

inline constexpr const char* kBandDefinitions =
    "Bands: Low: below \u22121; Moderate: \u22121 to 3; High: above 3.";

// One line per year group, in year order: "Year 7", the number of low-band students, the
// male, female and other-or-not-stated counts ("Year 7: 1 student in the low band · Males:
// Low 1 · Moderate 2 · High 0 · …").
QStringList summaryLines(const emo_stats::EmoStats& stats);
// Under the title: the days the data spans (when known), the band definitions and how the
// bands are made (each student's average over all sittings).
QStringList aboutLines(const emo_stats::EmoStats& stats);
// "Year 9 · 120 students", and how many of them have no score when some have none.
QString yearHeading(const emo_stats::YearGroupCounts& y);

QByteArray pdf(const Report& report, const QFont& font);

// "Save Report as PDF" of the statistics screen: reads the aggregated dataset off the UI
// thread for the chart, makes the PDF there and saves it as wellbeing_report.pdf into
// Downloads, reporting on `context` while it is shown.
void saveReportAsPdf(QWidget* context, emo_stats::EmoStats stats);

}  // namespace year_group_report
