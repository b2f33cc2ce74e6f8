#pragma once
// The wellbeing statistics of the averaged records: band counts per year group and sex,
// the low-band students, the dates the data spans, and the two CSV exports of them. Free of
// widgets: the statistics screen shows them.

#include <QDate>
#include <QString>
#include <array>
#include <string>
#include <vector>

#include "store/value.h"

namespace emo_stats {

// Students per band: [low, mod, high].
using Bands = std::array<int, 3>;

struct YearGroupCounts {
    QString yearGroup;  // the record's "Year Group" exactly (not trimmed), or "Unknown"
    Bands male{};
    Bands female{};
    Bands other{};     // any other "Sex", or none: "Other or not stated"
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

// The year groups in year_group::compare order, those shown under one year_group::title
// merged ("9" and "Year 9"; blank and "Unknown"): as the screen, its report and the export
// show them.
std::vector<YearGroupCounts> yearGroupsInDisplayOrder(const EmoStats& stats);

// ---- exports --------------------------------------------------------------------------

inline constexpr const char* kStatsFileName = "emotional_wellbeing_stats.csv";
inline constexpr const char* kLowBeesFileName = "low_bees_students.csv";

// "Year Group,Sex,Low,Mod,High", then per year group as shown ("Year 9", "No year group";
// yearGroupsInDisplayOrder) a "Male", a "Female" and an "Other or not stated" row.
std::string statsCsv(const EmoStats& stats);
// "Student Name,Year Group", then the low-band list in record order.
std::string lowBeesCsv(const EmoStats& stats);

}  // namespace emo_stats
