#pragma once
// What the emotional wellbeing statistics screen shows of the statistics
// (datasets/wellbeing_stats.h), free of widgets: the low-band list with its sort orders and
// texts, the year groups in display order, the pie sections and the clipboard's table.

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "datasets/wellbeing_stats.h"
#include "store/value.h"
#include "ui/chart_description.h"

namespace emo_stats {

// ---- names and years ----------------------------------------------------------------

// The trimmed, white-space-collapsed name's last word ("" for an empty name).
QString surnameOf(const QString& name);
// "Smith, Anna Maria" for "Anna Maria Smith"; a single word or an empty name unchanged.
QString displaySurnameFirst(const QString& name);
// The first run of digits read as a number; 9999 without digits or when it is too large.
long long yearGroupAsInt(const QString& yearGroup);
// "Smith, Anna (Year 9)"; the year group reads as on the year-group charts.
QString lowBeesEntryText(const LowBeesStudent& student);

// ---- sorting the low-band list --------------------------------------------------------

enum class LowBeesSort {
    YearAscending,
    YearDescending,
    SurnameAscending,
    SurnameDescending,
    YearThenSurname
};
inline constexpr LowBeesSort kInitialSort = LowBeesSort::YearThenSurname;
// The selector's entries, in LowBeesSort order.
QStringList sortChoiceTexts();
// A sorted copy; the list itself is never reordered.
std::vector<LowBeesStudent> sortedLowBees(std::vector<LowBeesStudent> students, LowBeesSort sort);

// ---- pies -----------------------------------------------------------------------------

// The three bands as the pies and their legend show them: "Low" red, "Moderate" yellow,
// "High" green, in Bands order.
struct BandLook {
    const char* name;
    unsigned int color;  // ARGB
};
const std::array<BandLook, 3>& bandLooks();

// "1 student", "1,500 students".
QString studentCount(int count);
// "Low 4 · Moderate 6 · High 2".
QString bandCountsText(const Bands& counts);

// count / total * 100, rounded half away from zero, then "%" ("33%").
QString percentLabel(int count, int total);
// Sections low (red), mod (yellow), high (green) for the non-zero counts, each labelled
// with its share; empty when every count is 0.
std::vector<ui::ChartPieSection> pieSections(const Bands& counts);
// The ring of a pie: sections 40 px thick round an empty centre of radius 40, no gaps.
ui::ChartDescription pieChart(const Bands& counts);

// The counts as shown, for the clipboard: "Year group", "Sex", "Low", "Moderate", "High"
// and a tab-separated line per year group and pie.
QString bandTable(const EmoStats& stats);

}  // namespace emo_stats
