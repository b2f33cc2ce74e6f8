#include "tables/show_averaged_data_page_by_name.h"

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

}  // namespace

ShowAveragedDataPageByName::ShowAveragedDataPageByName(QWidget* parent)
    : RecordTablePage(QStringLiteral("Averaged Data"), ui::CardList::Style::Card, kLineCount,
                      emptyDatasetText(Dataset::Averaged), parent) {
    DatasetStaleBar::addTo(this, Dataset::Averaged, [] { return new ShowAveragedDataPageByName; });
    loadAveragedData();
}

void ShowAveragedDataPageByName::loadAveragedData() { loadRecords(boxes::kAveragedDataName); }

ui::Card ShowAveragedDataPageByName::card(const store::Value& r) const {
    namespace k = averaged_keys;
    ui::Card c;
    c.title = QStringLiteral("Name: ") + text(r, k::kFirstName, kNull) + u' ' +
              text(r, k::kMiddleName, QString()) + u' ' + text(r, k::kLastName, kNull);
    auto line = [&](const char* label, const QString& value) {
        c.lines << QString::fromUtf8(label) + value;
    };
    line("School: ", text(r, k::kSchool, kNotAvailable));
    line("Year Group: ", text(r, k::kYearGroup, kNotAvailable));
    // The averaged record has neither key; the lines stay for the table's fixed layout.
    line("Code: ", text(r, "Code", kNotAvailable));
    line("Date of Birth: ", text(r, "Date of Birth", kNotAvailable));
    line("Sex: ", text(r, k::kSex, kNotAvailable));
    line("Response Time First: ", text(r, k::kResponseTimeFirst, kNull));
    line("Response Time Last: ", text(r, k::kResponseTimeLast, kNull));
    line("Response Time Type: ", text(r, k::kResponseTimeType, kNull));
    line("Number of Responses: ", text(r, k::kNumberOfResponses, kNull));
    line("BEES: ", record_values::shortText(r.find("BEES"), kNotAvailable));
    line("BEES Category: ", text(r, k::kBeesCategory, kNull));
    line("Number of Low BEES: ", text(r, k::kNumLow, kNull));
    line("Percentage of Low BEES: ", percentage(r, k::kPropLow));
    line("Number of Moderate BEES: ", text(r, k::kNumMod, kNull));
    line("Percentage of Moderate BEES: ", percentage(r, k::kPropMod));
    line("Number of High BEES: ", text(r, k::kNumHigh, kNull));
    line("Percentage of High BEES: ", percentage(r, k::kPropHigh));
    for (const Measure& m : kMeasures) {
        if (std::string_view(m.questionId) == kBeesQuestionId) continue;  // shown above
        line((std::string(m.averagedKey) + ": ").c_str(),
             record_values::shortText(r.find(m.averagedKey), kNotAvailable));
    }
    return c;
}
