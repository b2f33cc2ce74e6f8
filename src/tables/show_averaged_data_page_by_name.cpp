#include "tables/show_averaged_data_page_by_name.h"

#include <QtNumeric>
#include <cmath>

#include "datasets/data_by_name.h"
#include "operations/app_store.h"
#include "record/record_values.h"
#include "record/value_text.h"
#include "screens/dataset_stale_bar.h"

namespace {

const QString kNull = QStringLiteral("null");
const QString kNotAvailable = QStringLiteral("N/A");

// The value's standard text form, or `missing` when it is absent or null.
QString text(const store::Value& record, const char* key, const QString& missing) {
    return valuetext::valueTextOr(record.find(key), missing);
}

// Two decimals and a percent sign (33.33%, 0.00%).
QString percentage(const store::Value& record, const char* key) {
    const store::Value* v = record.find(key);
    if (v != nullptr) {
        if (const double* d = v->ifDouble()) return QString::number(*d, 'f', 2) + u'%';
        if (const std::int64_t* i = v->ifInteger()) {
            return QString::number(static_cast<double>(*i), 'f', 2) + u'%';
        }
    }
    return valuetext::valueTextOr(v, kNull);
}

std::optional<double> numberOf(const store::Value& record, const char* key) {
    const double d = record_values::readDouble(record.find(key), qQNaN());
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A column of a key's text, sorting by its number when it holds numbers.
TableColumn keyColumn(const char* header, const char* key, const QString& missing, bool numeric,
                      bool shortNumbers = false) {
    TableColumn c;
    c.header = QString::fromUtf8(header);
    if (shortNumbers)
        c.text = [key, missing](const store::Value& r) {
            return record_values::shortText(r.find(key), missing);
        };
    else
        c.text = [key, missing](const store::Value& r) { return text(r, key, missing); };
    if (numeric) c.number = [key](const store::Value& r) { return numberOf(r, key); };
    return c;
}

}  // namespace

std::vector<TableColumn> ShowAveragedDataPageByName::columns() {
    namespace k = averaged_keys;
    std::vector<TableColumn> out;
    TableColumn name;
    name.header = QStringLiteral("Name");
    // Given names first, as the pickers show them (no doubled space without a middle name).
    name.text = [](const store::Value& r) {
        return (text(r, k::kFirstName, kNull) + u' ' + text(r, k::kMiddleName, QString()) + u' ' +
                text(r, k::kLastName, kNull))
            .simplified();
    };
    out.push_back(std::move(name));
    out.push_back(keyColumn("School", k::kSchool, kNotAvailable, false));
    TableColumn year = keyColumn("Year Group", k::kYearGroup, kNotAvailable, true);
    out.push_back(std::move(year));
    out.push_back(keyColumn("Sex", k::kSex, kNotAvailable, false));
    out.push_back(keyColumn("Response Time First", k::kResponseTimeFirst, kNull, false));
    out.push_back(keyColumn("Response Time Last", k::kResponseTimeLast, kNull, false));
    out.push_back(keyColumn("Response Time Type", k::kResponseTimeType, kNull, false));
    out.push_back(keyColumn("Number of Responses", k::kNumberOfResponses, kNull, true));
    out.push_back(keyColumn("BEES", "BEES", kNotAvailable, true, true));
    out.push_back(keyColumn("BEES Category", k::kBeesCategory, kNull, false));
    const struct {
        const char* count;
        const char* countKey;
        const char* share;
        const char* shareKey;
    } bands[] = {
        {"Number of Low BEES", k::kNumLow, "Percentage of Low BEES", k::kPropLow},
        {"Number of Moderate BEES", k::kNumMod, "Percentage of Moderate BEES", k::kPropMod},
        {"Number of High BEES", k::kNumHigh, "Percentage of High BEES", k::kPropHigh},
    };
    for (const auto& band : bands) {
        out.push_back(keyColumn(band.count, band.countKey, kNull, true));
        TableColumn share;
        share.header = QString::fromUtf8(band.share);
        share.text = [key = band.shareKey](const store::Value& r) { return percentage(r, key); };
        share.number = [key = band.shareKey](const store::Value& r) { return numberOf(r, key); };
        out.push_back(std::move(share));
    }
    for (const Measure& m : kMeasures) {
        if (std::string_view(m.questionId) == kBeesQuestionId) continue;  // shown above
        out.push_back(keyColumn(m.averagedKey, m.averagedKey, kNotAvailable, true, true));
    }
    return out;
}

ShowAveragedDataPageByName::ShowAveragedDataPageByName(QWidget* parent)
    : RecordTablePage(QStringLiteral("Averaged Data"), columns(),
                      emptyDatasetText(Dataset::Averaged), parent) {
    DatasetStaleBar::addTo(this, Dataset::Averaged, [] { return new ShowAveragedDataPageByName; });
    loadAveragedData();
}

void ShowAveragedDataPageByName::loadAveragedData() { loadRecords(boxes::kAveragedDataName); }
