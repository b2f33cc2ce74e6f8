#pragma once
// The aggregated-by-year-and-sex dataset: one record per year group (box
// aggregatedDataName), built from the averaged records only.

#include <QString>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datasets/data_by_name.h"
#include "store/value.h"

class QWidget;

// The three means of a measure: over all students of a year group, its male and its female
// students.
enum class SexSplit { Total, Male, Female };
inline constexpr std::array<SexSplit, 3> kSexSplits{SexSplit::Total, SexSplit::Male,
                                                    SexSplit::Female};

namespace aggregated_keys {
inline constexpr const char* kYearGroup = "Year_Group";         // text
inline constexpr const char* kYearGroupNum = "Year_Group_Num";  // integer: students
inline constexpr const char* kMaleNum = "Male_Num";             // integer
inline constexpr const char* kFemaleNum = "Female_Num";         // integer
}  // namespace aggregated_keys

// The key of one mean: stem + "_Total", "_Male" or "_Female" ("Sleep_Male"). Its value is a
// double, or null when no student's value entered it.
std::string aggregatedKey(const Measure& measure, SexSplit split);

// The 28 keys of an aggregated record in the record's order: "Year_Group", the 24 means
// (per measure in catalogue order: Total, Male, Female), then the three counts.
const std::array<std::string, 28>& aggregatedRecordKeys();

// The group of an averaged record: its "Year Group" as text ("Unknown" when missing or
// null), trimmed. Groups compare exactly: "7" and "7 " are one, "Year 7"/"year 7" two.
QString yearGroupKey(const store::Value& averagedRecord);

// Only "male" and "female" (after trimming, in any letter case) split by sex; everything
// else counts for the totals alone.
enum class SexCategory { Male, Female, Unknown };
SexCategory sexCategory(const store::Value& averagedRecord);

struct AggregatedDataset {
    // One (year-group key, aggregated record) per year group, in the order in which the
    // groups first appear among the records.
    KeyedRecords records;
    // Year groups left out because their key is longer than a store key may be.
    int tooLongGroups = 0;
};

// Pure and thread-safe. Throws store::Error when a value is not a map.
AggregatedDataset buildAggregatedDataset(const std::vector<store::Value>& averagedRecords);
// Its records alone.
std::vector<std::pair<store::Key, store::Value>> buildAggregatedDataByName(
    const std::vector<store::Value>& averagedRecords);

// The dataset's description for the shared path (keyed_dataset.h): box aggregatedDataName,
// rebuilt as a whole from averagedDataName, opening both when they are not open.
const KeyedDataset& aggregatedDataset();

// Button "Create Aggregated Data (by year & sex)": a writer of the operation runner. After
// the writers started before it, it rebuilds aggregatedDataName (cleared, then all records
// in one write, one batch) off the UI thread, leaving out year groups whose key is over
// 255 bytes with a message, and reports to `context` by the reporter's rule.
void createAggregatedDataByName(QWidget* context);
// The same; `onFinished` is called on the UI thread at the end, with true when the box was
// rebuilt.
void createAggregatedDataByName(QWidget* context, std::function<void(bool ok)> onFinished);
