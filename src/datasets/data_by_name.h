#pragma once
// The averaged-by-name dataset: the measure catalogue, the answer scale, the BEES bands,
// the layout of the averaged record (one per student, box averagedDataName) and the
// operations that build and export it.

#include <QString>
#include <QStringView>
#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datasets/keyed_dataset.h"
#include "record/survey_response.h"
#include "store/value.h"

class QWidget;

// ---- Measure catalogue -------------------------------------------------------------------

// One of the eight wellbeing measures. BEES is averaged from the beesScore of every row
// that carries one; the seven others from the scored answers of one question.
struct Measure {
    const char* questionId;      // "7" .. "13", or kBeesQuestionId for BEES
    const char* averagedKey;     // key in the averaged record ("Enjoy School")
    const char* aggregatedStem;  // stem of the aggregated keys ("Enjoy_School" -> "_Total"...)
};

inline constexpr const char* kBeesQuestionId = "BEES";
// Each of a student's rows of this question is one response; their BEES scores are banded.
inline constexpr const char* kResponseQuestionId = "1";

// Catalogue order: BEES first, then questions 7 to 13. Family comes from question "13".
inline constexpr std::array<Measure, 8> kMeasures{{
    {kBeesQuestionId, "BEES", "BEES"},
    {"7", "Enjoy School", "Enjoy_School"},
    {"8", "Exercise", "Exercise"},
    {"9", "Focus", "Focus"},
    {"10", "Sleep", "Sleep"},
    {"11", "Friends", "Friends"},
    {"12", "Students", "Students"},
    {"13", "Family", "Family"},
}};

// ---- Answer scale --------------------------------------------------------------------------

struct AnswerScore {
    const char* answer;
    double score;
};
// "Not at all" scores 0.1, not 0, so that it still counts as an answer in averages.
inline constexpr std::array<AnswerScore, 4> kAnswerScale{{
    {"Not at all", 0.1},
    {"A little bit", 1.0},
    {"Quite a bit", 2.0},
    {"A lot", 3.0},
}};

// The score of an answer by exact, case-sensitive comparison without trimming; nothing for
// any other text.
std::optional<double> answerScore(QStringView answer);

// ---- BEES bands ----------------------------------------------------------------------------

enum class BeesBand { Low, Moderate, High };

inline constexpr double kBeesLowBelow = -1.0;  // low: below -1
inline constexpr double kBeesHighAbove = 3.0;  // high: above 3; -1 and 3 are moderate

// The band of a single score or of an average.
constexpr BeesBand beesBand(double score) {
    if (score < kBeesLowBelow) return BeesBand::Low;
    if (score > kBeesHighAbove) return BeesBand::High;
    return BeesBand::Moderate;
}
// "low", "mod" or "high".
const char* beesBandText(BeesBand band);

// ---- Averaged record ---------------------------------------------------------------------

namespace averaged_keys {
inline constexpr const char* kSchool = "School";
inline constexpr const char* kYearGroup = "Year Group";
inline constexpr const char* kFirstName = "First Name";
inline constexpr const char* kMiddleName = "Middle Name";
inline constexpr const char* kLastName = "Last Name";
inline constexpr const char* kSex = "Sex";
inline constexpr const char* kResponseTimeFirst = "Response Time First";
inline constexpr const char* kResponseTimeLast = "Response Time Last";
inline constexpr const char* kResponseTimeType = "Response Time Type";
inline constexpr const char* kNumberOfResponses = "Number of Responses";  // integer
// The eight averages (doubles) use Measure::averagedKey.
inline constexpr const char* kBeesCategory = "BEES_cat";  // beesBandText of the BEES average
inline constexpr const char* kNumLow = "num_low";         // integer
inline constexpr const char* kPropLow = "prop_low";       // double, percent
inline constexpr const char* kNumMod = "num_mod";
inline constexpr const char* kPropMod = "prop_mod";
inline constexpr const char* kNumHigh = "num_high";
inline constexpr const char* kPropHigh = "prop_high";
}  // namespace averaged_keys

// The 25 keys of an averaged record, in the record's order: the ten names and response
// keys above, the eight averages in catalogue order, then the BEES band keys.
inline constexpr std::array<const char*, 25> kAveragedRecordKeys = [] {
    namespace k = averaged_keys;
    constexpr std::array kLeading{k::kSchool,
                                  k::kYearGroup,
                                  k::kFirstName,
                                  k::kMiddleName,
                                  k::kLastName,
                                  k::kSex,
                                  k::kResponseTimeFirst,
                                  k::kResponseTimeLast,
                                  k::kResponseTimeType,
                                  k::kNumberOfResponses};
    constexpr std::array kTrailing{k::kBeesCategory, k::kNumLow,  k::kPropLow, k::kNumMod,
                                   k::kPropMod,      k::kNumHigh, k::kPropHigh};
    std::array<const char*, 25> keys{};
    static_assert(kLeading.size() + kMeasures.size() + kTrailing.size() == keys.size());
    auto out = std::copy(kLeading.begin(), kLeading.end(), keys.begin());
    for (const Measure& m : kMeasures) *out++ = m.averagedKey;
    std::copy(kTrailing.begin(), kTrailing.end(), out);
    return keys;
}();

// The student's key: first, middle and last name (missing ones empty) joined by one space
// each, trimmed at both ends. Without a middle name two spaces stay between the others.
QString fullNameKey(const SurveyResponse& row);

// ---- Building ----------------------------------------------------------------------------

struct AveragedDataset {
    // One (full-name key, averaged record) per student, in the order in which the students
    // first appear among the rows.
    KeyedRecords records;
    // Students left out because their full-name key is longer than a store key may be.
    int tooLongNames = 0;
};

// Pure and thread-safe: groups the rows (in box key order, i.e. import order) by full-name
// key and builds every averaged record. First and last row are by that order, not by time.
AveragedDataset buildAveragedDataByName(const std::vector<SurveyResponsePtr>& rows);

// The dataset's description for the shared path (keyed_dataset.h): box averagedDataName,
// built from surveyResponses by updating the records of the students it finds.
const KeyedDataset& averagedDataset();

// Button "Create Averaged Data (by Name)": a writer of the operation runner. After the
// writers started before it, it snapshots surveyResponses, builds the records and writes
// them to averagedDataName one put per student in batches (replacing records of the same
// key, leaving others), all off the UI thread; it reports to `context` by the reporter's
// rule, and runs to its end when the screen is left.
void createAveragedDataByName(QWidget* context);
// The same; `onFinished` is called on the UI thread after the closing message, with true
// when every record was written.
void createAveragedDataByName(QWidget* context, std::function<void(bool ok)> onFinished);

// ---- Export ------------------------------------------------------------------------------

inline constexpr const char* kAveragedExportFileName = "averaged_data_by_name.csv";

// The CSV text of the export: a 27-column header, then one row per record in the order
// given. Throws store::Error when a record is not a map or a response time is neither
// missing nor a date and time.
std::string averagedDataCsv(const std::vector<store::Value>& records);

// Button "Export Averaged Data (by Name)": writes averagedDataName to
// "averaged_data_by_name.csv" in Downloads and reports to `context`.
void exportAveragedDataByName(QWidget* context);
