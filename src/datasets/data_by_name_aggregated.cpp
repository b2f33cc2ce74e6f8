/*
 * Condenses the averaged records, one per student, into one record per year group with total, male
 * and female means for each measure. A single pass assigns each student to a group and collects
 * the values in lists; a second pass turns the lists into means and drops groups whose key the
 * store cannot hold. aggregatedRecordKeys() fixes the layout that both the record and the export
 * columns follow. The entry points pass the static description from aggregatedDataset() to the
 * shared rebuild path.
 */
#include "datasets/data_by_name_aggregated.h"

#include <QHash>
#include <algorithm>
#include <optional>

#include "datasets/data_by_name_aggregated_export.h"
#include "operations/app_store.h"
#include "record/record_values.h"
#include "record/value_text.h"

namespace {

constexpr std::size_t kMeasureCount = kMeasures.size();

const char* splitSuffix(SexSplit split) {
    switch (split) {
        case SexSplit::Male:
            return "_Male";
        case SexSplit::Female:
            return "_Female";
        case SexSplit::Total:
            break;
    }
    return "_Total";
}

// A value in its standard text form for grouping: null and missing become "Unknown".
QString textOrUnknown(const store::Value& record, const char* key) {
    return valuetext::valueTextOr(record.find(key), QStringLiteral("Unknown"));
}

// Doubles unchanged, integers widened, decimal texts read; anything else is left out.
std::optional<double> measureValue(const store::Value* v) {
    // A value left out here lowers the divisor too: 2.0, missing and 4.0 have the mean 3.0, not
    // 2.0.
    if (v == nullptr) return std::nullopt;
    if (const double* d = v->ifDouble()) return *d;
    if (const std::int64_t* i = v->ifInteger()) return static_cast<double>(*i);
    if (const std::string* t = v->ifText()) {
        return record_values::parseDecimal(QString::fromStdString(*t));
    }
    return std::nullopt;
}

// Sum from first to last, then divide; null when nothing entered the mean.
store::Value calculateAverageOrNull(const std::vector<double>& values) {
    // Null keeps "no value at all" apart from a true mean of 0, unlike the by-name averages, which
    // fall back to 0.0.
    if (values.empty()) return {};
    double sum = 0.0;
    for (double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

// Collects one group's students during the first pass. Students of unknown sex enter only the
// Total lists and the students count, so male plus female can be less than students.
struct YearGroup {
    QString key;
    // Per measure in catalogue order: the Total, Male and Female value lists.
    std::array<std::array<std::vector<double>, 3>, kMeasureCount> values;
    std::int64_t students = 0;
    std::int64_t male = 0;
    std::int64_t female = 0;
};

// Relies on the enumerator order Total 0, Male 1, Female 2, which has to stay within the three
// lists kept per measure.
std::size_t splitIndex(SexSplit split) { return static_cast<std::size_t>(split); }

store::Value aggregatedRecord(const YearGroup& group) {
    namespace k = aggregated_keys;
    const auto& keys = aggregatedRecordKeys();
    store::Map record;
    record.reserve(keys.size());
    std::size_t next = 0;
    // next walks the key list in step with the values: 1 group name, then 8 measures times 3
    // splits, which makes 25 entries before the counts. The loops must nest as in
    // aggregatedRecordKeys(), or means would be stored under the wrong keys.
    record.emplace_back(keys[next++], group.key.toStdString());
    for (std::size_t m = 0; m < kMeasureCount; ++m) {
        for (SexSplit split : kSexSplits) {
            record.emplace_back(keys[next++],
                                calculateAverageOrNull(group.values[m][splitIndex(split)]));
        }
    }
    record.emplace_back(k::kYearGroupNum, group.students);
    record.emplace_back(k::kMaleNum, group.male);
    record.emplace_back(k::kFemaleNum, group.female);
    return store::Value(std::move(record));
}

BuiltRecords buildFromAveragedRecords(const std::vector<store::Value>& averagedRecords) {
    AggregatedDataset dataset = buildAggregatedDataset(averagedRecords);
    return {std::move(dataset.records), dataset.tooLongGroups};
}

// The export's columns: the record's keys, each header the key whose value fills it.
std::span<const std::string_view> exportColumns() {
    // The views point into the static strings of aggregatedRecordKeys(), and this array is static
    // as well, so the returned span stays valid after the call.
    static const std::array<std::string_view, 28> columns = [] {
        std::array<std::string_view, 28> out;
        std::copy(aggregatedRecordKeys().begin(), aggregatedRecordKeys().end(), out.begin());
        return out;
    }();
    return columns;
}

}  // namespace

std::string aggregatedKey(const Measure& measure, SexSplit split) {
    return std::string(measure.aggregatedStem) + splitSuffix(split);
}

const std::array<std::string, 28>& aggregatedRecordKeys() {
    // Built on the first call and then shared, so callers may keep the reference and views into
    // its strings.
    static const std::array<std::string, 28> keys = [] {
        std::array<std::string, 28> out;
        std::size_t next = 0;
        out[next++] = aggregated_keys::kYearGroup;
        for (const Measure& m : kMeasures) {
            for (SexSplit split : kSexSplits) out[next++] = aggregatedKey(m, split);
        }
        out[next++] = aggregated_keys::kYearGroupNum;
        out[next++] = aggregated_keys::kMaleNum;
        out[next++] = aggregated_keys::kFemaleNum;
        return out;
    }();
    return keys;
}

QString yearGroupKey(const store::Value& averagedRecord) {
    // The fallback is applied before trimming, so a year group of spaces alone becomes the empty
    // key, not "Unknown".
    return textOrUnknown(averagedRecord, averaged_keys::kYearGroup).trimmed();
}

SexCategory sexCategory(const store::Value& averagedRecord) {
    const QString sex = textOrUnknown(averagedRecord, averaged_keys::kSex).trimmed().toLower();
    if (sex == u"male") return SexCategory::Male;
    if (sex == u"female") return SexCategory::Female;
    return SexCategory::Unknown;
}

std::vector<std::pair<store::Key, store::Value>> buildAggregatedDataByName(
    const std::vector<store::Value>& averagedRecords) {
    // The count of left-out groups is dropped here; callers that must report it use
    // buildAggregatedDataset().
    return buildAggregatedDataset(averagedRecords).records;
}

AggregatedDataset buildAggregatedDataset(const std::vector<store::Value>& averagedRecords) {
    QHash<QString, std::size_t> indexOf;
    std::vector<YearGroup> groups;
    for (const store::Value& record : averagedRecords) {
        // Called only for its exception, before any lookup in the record; one bad value ends the
        // build without a partial result.
        record.asMap();  // throws when a stored value is not a record
        const QString key = yearGroupKey(record);
        const SexCategory sex = sexCategory(record);
        auto it = indexOf.constFind(key);
        if (it == indexOf.constEnd()) {
            // The index is taken before the group is appended, so it is the position the new group
            // will get.
            it = indexOf.insert(key, groups.size());
            groups.emplace_back().key = key;
        }
        // Taken only after a possible append, because growing the vector can move the groups and
        // would leave an earlier reference dangling.
        YearGroup& group = groups[*it];
        // Counts the student even when no measure has a usable value, so this number can exceed
        // the number of values behind a mean.
        ++group.students;
        if (sex == SexCategory::Male) ++group.male;
        if (sex == SexCategory::Female) ++group.female;
        for (std::size_t m = 0; m < kMeasureCount; ++m) {
            const auto value = measureValue(record.find(kMeasures[m].averagedKey));
            if (!value) continue;
            // Values of 2.0 from a male, 3.0 from a female and 1.0 from a student of unknown sex
            // give Total 2.0, Male 2.0 and Female 3.0.
            group.values[m][splitIndex(SexSplit::Total)].push_back(*value);
            if (sex == SexCategory::Male)
                group.values[m][splitIndex(SexSplit::Male)].push_back(*value);
            if (sex == SexCategory::Female) {
                group.values[m][splitIndex(SexSplit::Female)].push_back(*value);
            }
        }
    }

    AggregatedDataset out;
    out.records.reserve(groups.size());
    for (const YearGroup& group : groups) {
        // The key is tested first, so a group that is left out costs no record and only raises the
        // count.
        std::optional<store::Key> key = recordKey(group.key);
        if (!key) {
            // The store cannot hold this key: leave the group out and say so once.
            ++out.tooLongGroups;
            continue;
        }
        out.records.emplace_back(std::move(*key), aggregatedRecord(group));
    }
    return out;
}

const KeyedDataset& aggregatedDataset() {
    // The box is replaced rather than updated: a year group that no averaged record names any more
    // would otherwise keep its old means. No input record type is set, as the averaged records are
    // plain maps.
    static const KeyedDataset dataset{
        .dataset = Dataset::Aggregated,
        .box = boxes::kAggregatedDataName,
        .kind = ops::Kind::Aggregation,
        .inputBox = boxes::kAveragedDataName,
        .inputType = std::nullopt,
        .inputDataset = Dataset::Averaged,
        .opening = ops::BoxOpening::OpenIfClosed,
        .write = BoxWrite::Replace,
        .build = &buildFromAveragedRecords,
        .created = QStringLiteral("Aggregated data (by year) created successfully!"),
        .failedPrefix = QStringLiteral("Aggregation failed: "),
        .leftOutOne =
            QStringLiteral("1 year group was left out: its name is longer than 255 bytes."),
        .leftOutMany =
            QStringLiteral("%1 year groups were left out: their names are longer than 255 bytes."),
        .exportFileName = QString::fromLatin1(kAggregatedExportFileName),
        .exportColumns = exportColumns(),
        .exportRule = &aggregatedExportField,
        .exported = QStringLiteral("Aggregated data (by name) exported successfully!"),
        .exportLabel = QStringLiteral("Exporting aggregated data\u2026"),
    };
    return dataset;
}

void createAggregatedDataByName(QWidget* context) { createAggregatedDataByName(context, {}); }

// Both overloads meet here; the shorter one passes an empty callback.
void createAggregatedDataByName(QWidget* context, std::function<void(bool ok)> onFinished) {
    rebuildDataset(context, aggregatedDataset(), std::move(onFinished));
}
