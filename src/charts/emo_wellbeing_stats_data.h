#pragma once
// The computations of the emotional wellbeing statistics screen, free of widgets: band
// counts per year group and sex, the low-band list with its sort orders and texts, the
// pie sections and the two CSV exports.

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "store/value.h"
#include "ui/chart_description.h"

namespace emo_stats {

// Students per band: [low, mod, high].
using Bands = std::array<int, 3>;

struct YearGroupCounts {
    QString yearGroup;  // the record's "Year Group" exactly (not trimmed), or "Unknown"
    Bands male{};
    Bands female{};
    Bands other{};     // any other "Sex", or none: shown, never exported
    int students = 0;  // every student of the group, with a counted band or not
};

struct LowBeesStudent {
    QString name;       // given names first, single spaces
    QString yearGroup;  // as in YearGroupCounts
};

struct EmoStats {
    std::vector<YearGroupCounts> yearGroups;  // in the order first met
    std::vector<LowBeesStudent> lowBees;      // in record order
    // The days of the earliest and the latest response behind the records (null without).
    QDate firstResponse;
    QDate lastResponse;
};

// Counts the "BEES_cat" texts ("low", "mod", "high", exactly) of the averaged records, in
// the order given: "Male", "Female" and, for any other or no "Sex", `other`; a low-band
// student is listed whatever the sex. Throws
// store::Error when a record is not a map, or its "Year Group", "Sex" or "BEES_cat" is
// present, not null and not a text.
EmoStats computeEmoStats(const std::vector<store::Value>& records);

// ---- names and years ----------------------------------------------------------------

// The trimmed, white-space-collapsed name's last word ("" for an empty name).
QString surnameOf(const QString& name);
// "Smith, Anna Maria" for "Anna Maria Smith"; a single word or an empty name unchanged.
QString displaySurnameFirst(const QString& name);
// The first run of digits read as a number; 9999 without digits or when it is too large.
long long yearGroupAsInt(const QString& yearGroup);
// "Smith, Anna (Year 9)".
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
// The year groups in year_group::compare order, those shown under one year_group::title
// merged (the stats keep their first-met order and texts for the export).
std::vector<YearGroupCounts> yearGroupsInDisplayOrder(const EmoStats& stats);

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

// ---- exports --------------------------------------------------------------------------

inline constexpr const char* kStatsFileName = "emotional_wellbeing_stats.csv";
inline constexpr const char* kLowBeesFileName = "low_bees_students.csv";

// "Year Group,Sex,Low,Mod,High", then per year group a "Male" and a "Female" row (the
// other-sex counts are on screen only: the file keeps its rows).
std::string statsCsv(const EmoStats& stats);
// "Student Name,Year Group", then the low-band list in record order.
std::string lowBeesCsv(const EmoStats& stats);

}  // namespace emo_stats
