#include "tables/show_aggregated_data_page_by_name.h"

#include <QtNumeric>
#include <algorithm>
#include <cmath>

#include "datasets/data_by_name_aggregated.h"
#include "operations/app_store.h"
#include "record/record_values.h"
#include "record/value_text.h"
#include "record/year_group.h"
#include "screens/dataset_stale_bar.h"

namespace {

const char* splitLabel(SexSplit split) {
    switch (split) {
        case SexSplit::Male:
            return " Male";
        case SexSplit::Female:
            return " Female";
        case SexSplit::Total:
            break;
    }
    return " Total";
}

void byYearGroup(std::vector<store::Value>& records) {
    std::stable_sort(
        records.begin(), records.end(), [](const store::Value& a, const store::Value& b) {
            return year_group::compare(
                       record_values::valueText(a.find(aggregated_keys::kYearGroup)),
                       record_values::valueText(b.find(aggregated_keys::kYearGroup))) < 0;
        });
}

std::optional<double> numberOf(const store::Value* v) {
    const double d = record_values::readDouble(v, qQNaN());
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

}  // namespace

std::vector<TableColumn> ShowAggregatedDataPageByName::columns() {
    namespace k = aggregated_keys;
    const QString na = QStringLiteral("N/A");
    std::vector<TableColumn> out;
    TableColumn year;
    year.header = QStringLiteral("Year Group");
    year.text = [](const store::Value& r) {
        const QString y = record_values::valueText(r.find(k::kYearGroup));
        return year_group::isMissing(y) ? QStringLiteral("No year group") : y;
    };
    year.number = [](const store::Value& r) -> std::optional<double> {
        const auto n =
            record_values::parseWholeNumber(record_values::valueText(r.find(k::kYearGroup)));
        return n ? std::optional<double>(static_cast<double>(*n)) : std::nullopt;
    };
    out.push_back(std::move(year));
    for (const Measure& m : kMeasures) {
        for (SexSplit split : kSexSplits) {
            TableColumn c;
            c.header = QString::fromUtf8(m.averagedKey) + QString::fromUtf8(splitLabel(split));
            c.text = [key = aggregatedKey(m, split), na](const store::Value& r) {
                return record_values::shortText(r.find(key), na);
            };
            c.number = [key = aggregatedKey(m, split)](const store::Value& r) {
                return numberOf(r.find(key));
            };
            out.push_back(std::move(c));
        }
    }
    const std::pair<const char*, const char*> counts[] = {{"Year Group Num", k::kYearGroupNum},
                                                          {"Male Num", k::kMaleNum},
                                                          {"Female Num", k::kFemaleNum}};
    for (const auto& [header, key] : counts) {
        TableColumn c;
        c.header = QString::fromLatin1(header);
        c.text = [key = key, na](const store::Value& r) {
            return valuetext::valueTextOr(r.find(key), na);
        };
        c.number = [key = key](const store::Value& r) { return numberOf(r.find(key)); };
        out.push_back(std::move(c));
    }
    return out;
}

ShowAggregatedDataPageByName::ShowAggregatedDataPageByName(QWidget* parent)
    : RecordTablePage(QStringLiteral("Aggregated Data (by year & sex)"), columns(),
                      emptyDatasetText(Dataset::Aggregated), parent) {
    DatasetStaleBar::addTo(this, Dataset::Aggregated,
                           [] { return new ShowAggregatedDataPageByName; });
    setRecordOrder(&byYearGroup);
    loadAggregatedData();
}

void ShowAggregatedDataPageByName::loadAggregatedData() { loadRecords(boxes::kAggregatedDataName); }
