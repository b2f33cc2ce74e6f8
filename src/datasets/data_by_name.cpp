/*
 * Turns stored survey rows into one averaged record per student and describes that dataset to the
 * shared build and export path. The stored values are first cast back to survey responses, then
 * grouped by full-name key, and each group becomes one map laid out like kAveragedRecordKeys. Row
 * order matters: a group's first row supplies the names and the first response time, its last row
 * the last one. The create and export entry points only hand the description from
 * averagedDataset() on; the build function, the columns and the field rule travel inside it.
 */
#include "datasets/data_by_name.h"

#include <QHash>
#include <memory>

#include "operations/app_store.h"
#include "record/value_text.h"

namespace {

using RowList = std::vector<const SurveyResponse*>;

// A missing text becomes an empty store value, so it stays distinct from a text of length zero.
store::Value optionalText(OptionalText text) {
    return text ? store::Value(text->toStdString()) : store::Value();
}

// Sums from first to last, then divides, so that averages agree to the last bit with
// every earlier build of the same rows. A row of the asked question is scored by its
// answer; for "BEES" every other row that carries a score adds it.
double calculateAverage(const RowList& responses, QLatin1StringView questionId) {
    const bool bees = questionId == QLatin1StringView(kBeesQuestionId);
    double sum = 0.0;
    std::int64_t count = 0;
    for (const SurveyResponse* row : responses) {
        // A row whose own question id is "BEES" is scored by its answer text alone; its beesScore
        // is not looked at, because the second branch is then skipped.
        if (row->questionId() == questionId) {
            // An answer outside the scale adds to neither the sum nor the count: "A lot", "n/a"
            // and "A little bit" average (3.0 + 1.0) / 2 = 2.0.
            if (const auto score = answerScore(row->answer())) {
                sum += *score;
                ++count;
            }
        } else if (bees && row->beesScore()) {
            sum += static_cast<double>(*row->beesScore());
            ++count;
        }
    }
    // Without a scored row the average is 0.0, not null. For BEES that value lies in the moderate
    // band, so such a student's category reads "mod".
    return count == 0 ? 0.0 : sum / static_cast<double>(count);
}

double percentage(std::int64_t part, std::int64_t whole) {
    // A student without a row of the response question has a whole of 0; the shares are then 0.0
    // instead of a division by zero.
    if (whole < 1) return 0.0;
    return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

// The rows must not be empty, since front() and back() are read at once. The grouping keeps to
// this by adding a row to each group right after creating it.
store::Value averagedRecord(const RowList& rows) {
    const SurveyResponse& first = *rows.front();
    const SurveyResponse& last = *rows.back();

    std::int64_t responses = 0;
    std::int64_t low = 0;
    std::int64_t moderate = 0;
    std::int64_t high = 0;
    for (const SurveyResponse* row : rows) {
        if (row->questionId() != QLatin1StringView(kResponseQuestionId)) continue;
        // Counted before the score is checked, so the three shares need not add up to 100. Four
        // responses with scores -2, 0, 5 and none give 25 percent per band, 75 in total.
        ++responses;
        if (!row->beesScore()) continue;  // a response, but in no band
        switch (beesBand(static_cast<double>(*row->beesScore()))) {
            case BeesBand::Low:
                ++low;
                break;
            case BeesBand::Moderate:
                ++moderate;
                break;
            case BeesBand::High:
                ++high;
                break;
        }
    }

    namespace k = averaged_keys;
    // Entries are appended in the order of kAveragedRecordKeys, so a key added here belongs at the
    // same place there.
    store::Map record;
    record.reserve(kAveragedRecordKeys.size());
    // Later rows with another school, year group or sex do not change the record; the first row
    // decides.
    record.emplace_back(k::kSchool, optionalText(first.school()));
    record.emplace_back(k::kYearGroup, optionalText(first.yearGroup()));
    record.emplace_back(k::kFirstName, optionalText(first.firstName()));
    record.emplace_back(k::kMiddleName, optionalText(first.middleName()));
    record.emplace_back(k::kLastName, optionalText(first.lastName()));
    record.emplace_back(k::kSex, optionalText(first.sex()));
    record.emplace_back(k::kResponseTimeFirst, first.responseTime());
    record.emplace_back(k::kResponseTimeLast, last.responseTime());
    record.emplace_back(k::kResponseTimeType, first.responseTimeType().toStdString());
    record.emplace_back(k::kNumberOfResponses, responses);
    double beesAverage = 0.0;
    for (const Measure& m : kMeasures) {
        const double average = calculateAverage(rows, QLatin1StringView(m.questionId));
        // Kept for the category below, which bands the average while the counts band single
        // scores. Response rows scored 5, 5 and -7, with no other scores, average 1: the category
        // is "mod" although num_high is 2 and num_low is 1.
        if (std::string_view(m.questionId) == kBeesQuestionId) beesAverage = average;
        record.emplace_back(m.averagedKey, average);
    }
    record.emplace_back(k::kBeesCategory, beesBandText(beesBand(beesAverage)));
    record.emplace_back(k::kNumLow, low);
    record.emplace_back(k::kPropLow, percentage(low, responses));
    record.emplace_back(k::kNumMod, moderate);
    record.emplace_back(k::kPropMod, percentage(moderate, responses));
    record.emplace_back(k::kNumHigh, high);
    record.emplace_back(k::kPropHigh, percentage(high, responses));
    return store::Value(std::move(record));
}

std::vector<SurveyResponsePtr> surveyRows(const std::vector<store::Value>& values) {
    std::vector<SurveyResponsePtr> rows;
    rows.reserve(values.size());
    for (const store::Value& v : values) {
        // The cast pointer shares ownership of the record, so the rows stay alive while the raw
        // pointers in the groups refer to them.
        auto row = std::dynamic_pointer_cast<const SurveyResponse>(v.asRecord());
        // One value of another record type stops the whole build; it is not skipped.
        if (!row) throw store::Error("A stored survey row is not a survey response.");
        rows.push_back(std::move(row));
    }
    return rows;
}

BuiltRecords buildFromSurveyRows(const std::vector<store::Value>& values) {
    AveragedDataset dataset = buildAveragedDataByName(surveyRows(values));
    return {std::move(dataset.records), dataset.tooLongNames};
}

}  // namespace

std::optional<double> answerScore(QStringView answer) {
    for (const AnswerScore& s : kAnswerScale) {
        if (answer == QLatin1StringView(s.answer)) return s.score;
    }
    return std::nullopt;
}

// Moderate leaves the switch for the final return, so a band added without its own case would read
// "mod".
const char* beesBandText(BeesBand band) {
    switch (band) {
        case BeesBand::Low:
            return "low";
        case BeesBand::High:
            return "high";
        case BeesBand::Moderate:
            break;
    }
    return "mod";
}

// Letter case and inner spaces are kept. Trimming removes the outer separators, so first name
// "Ann" with middle name "Lee" and no last name gives "Ann Lee", the same key as first name "Ann
// Lee" alone. With all three names missing the key is empty.
QString fullNameKey(const SurveyResponse& row) {
    const QChar space(u' ');
    QString key;
    key.reserve((row.firstName() ? row.firstName()->size() : 0) +
                (row.middleName() ? row.middleName()->size() : 0) +
                (row.lastName() ? row.lastName()->size() : 0) + 2);
    if (row.firstName()) key += *row.firstName();
    key += space;
    if (row.middleName()) key += *row.middleName();
    key += space;
    if (row.lastName()) key += *row.lastName();
    return key.trimmed();
}

AveragedDataset buildAveragedDataByName(const std::vector<SurveyResponsePtr>& rows) {
    // Students in the order their key first appears; each with its rows in import order.
    QHash<QString, std::size_t> indexOf;
    // keys[i] belongs to groups[i], and indexOf maps a key to that i. The output walks the vectors
    // because a QHash has no dependable iteration order.
    std::vector<QString> keys;
    std::vector<RowList> groups;
    const SurveyResponse* previous = nullptr;
    std::size_t previousGroup = 0;
    for (const SurveyResponsePtr& row : rows) {
        // A student's rows come in runs (one per occasion): the same three names give the
        // same key, so the key is only made and looked up when they change.
        if (previous == nullptr || row->firstName() != previous->firstName() ||
            row->middleName() != previous->middleName() ||
            row->lastName() != previous->lastName()) {
            QString key = fullNameKey(*row);
            auto it = indexOf.constFind(key);
            if (it == indexOf.constEnd()) {
                // The new index is the size before the group is added, and the hash takes its copy
                // of the key before the key is moved away.
                it = indexOf.insert(key, groups.size());
                keys.push_back(std::move(key));
                groups.emplace_back();
            }
            previousGroup = *it;
        }
        groups[previousGroup].push_back(row.get());
        // Comparison is with the row just before, so an interrupted run is looked up again:
        // students A, A, B, A go to groups 0, 0, 1, 0.
        previous = row.get();
    }

    AveragedDataset out;
    out.records.reserve(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Checked before the record is built, so no averages are computed for a student who is
        // left out.
        std::optional<store::Key> key = recordKey(keys[i]);
        if (!key) {
            // The store cannot hold this key: leave the student out and say so once.
            ++out.tooLongNames;
            continue;
        }
        out.records.emplace_back(std::move(*key), averagedRecord(groups[i]));
    }
    return out;
}

// ---- Export ------------------------------------------------------------------------------

namespace {

// Columns of the export: the record's keys, with "Code" after "Year Group" and "Date of
// Birth" after "Last Name". The record has neither, so those columns always read null.
constexpr std::array<std::string_view, 27> kAveragedExportColumns = [] {
    // The 25 record keys and the two inserted columns fill the array exactly. A further key would
    // write past its end and fail to compile, while a missing one would leave an empty last
    // header.
    std::array<std::string_view, 27> columns{};
    std::size_t next = 0;
    for (std::string_view key : kAveragedRecordKeys) {
        columns[next++] = key;
        if (key == averaged_keys::kYearGroup) columns[next++] = "Code";
        if (key == averaged_keys::kLastName) columns[next++] = "Date of Birth";
    }
    return columns;
}();

// A missing time is an empty field; anything but a date and time is an error.
ExportField averagedExportField(std::size_t column, const store::Value* value) {
    const std::string_view header = kAveragedExportColumns[column];
    if (header != averaged_keys::kResponseTimeFirst && header != averaged_keys::kResponseTimeLast) {
        return exportField(value);
    }
    // Both a key absent from the record and a stored null count as missing.
    if (value == nullptr || value->isNone()) return std::string();
    return valuetext::isoDateTime(value->asDateTime());
}

}  // namespace

const KeyedDataset& averagedDataset() {
    // Built once, on the first call, and thread-safe by the rules for local statics; later calls
    // return the same object.
    static const KeyedDataset dataset{
        .dataset = Dataset::Averaged,
        .box = boxes::kAveragedDataName,
        .kind = ops::Kind::AveragedBuild,
        .inputBox = boxes::kSurveyResponses,
        .inputType = surveyResponseType(),
        .inputDataset = std::nullopt,
        .opening = ops::BoxOpening::MustBeOpen,
        .write = BoxWrite::Update,
        .build = &buildFromSurveyRows,
        .created = QStringLiteral("Averaged data (by name) created successfully!"),
        .failedPrefix = QStringLiteral("Failed to create averaged data: "),
        .leftOutOne =
            QStringLiteral("1 student was left out: the full name is longer than 255 bytes."),
        .leftOutMany = QStringLiteral(
            "%1 students were left out: their full names are longer than 255 bytes."),
        .exportFileName = QString::fromLatin1(kAveragedExportFileName),
        .exportColumns = kAveragedExportColumns,
        .exportRule = &averagedExportField,
        .exported = QStringLiteral("Averaged data (by name) exported successfully!"),
        .exportLabel = QStringLiteral("Exporting averaged data\u2026"),
    };
    return dataset;
}

void createAveragedDataByName(QWidget* context) { createAveragedDataByName(context, {}); }

void createAveragedDataByName(QWidget* context, std::function<void(bool ok)> onFinished) {
    rebuildDataset(context, averagedDataset(), std::move(onFinished));
}

// Formats just the records it is given, without reading the box.
std::string averagedDataCsv(const std::vector<store::Value>& records) {
    return datasetCsv(averagedDataset(), records);
}

void exportAveragedDataByName(QWidget* context) { exportDataset(context, averagedDataset()); }
