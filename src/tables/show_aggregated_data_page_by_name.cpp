#include "tables/show_aggregated_data_page_by_name.h"

#include <algorithm>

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
            return " Male: ";
        case SexSplit::Female:
            return " Female: ";
        case SexSplit::Total:
            break;
    }
    return " Total: ";
}

}  // namespace

ShowAggregatedDataPageByName::ShowAggregatedDataPageByName(QWidget* parent)
    : RecordTablePage(QStringLiteral("Aggregated Data (by Name)"), ui::CardList::Style::Plain,
                      kLineCount, emptyDatasetText(Dataset::Aggregated), parent) {
    DatasetStaleBar::addTo(this, Dataset::Aggregated,
                           [] { return new ShowAggregatedDataPageByName; });
    loadAggregatedData();
}

void ShowAggregatedDataPageByName::loadAggregatedData() { loadRecords(boxes::kAggregatedDataName); }

void ShowAggregatedDataPageByName::orderRecords(std::vector<store::Value>& records) const {
    std::stable_sort(
        records.begin(), records.end(), [](const store::Value& a, const store::Value& b) {
            return year_group::compare(
                       record_values::valueText(a.find(aggregated_keys::kYearGroup)),
                       record_values::valueText(b.find(aggregated_keys::kYearGroup))) < 0;
        });
}

ui::Card ShowAggregatedDataPageByName::card(const store::Value& r) const {
    namespace k = aggregated_keys;
    const QString na = QStringLiteral("N/A");
    ui::Card c;
    const QString year = record_values::valueText(r.find(k::kYearGroup));
    c.title = QStringLiteral("Year Group: ") +
              (year_group::isMissing(year) ? QStringLiteral("No year group") : year);
    for (const Measure& m : kMeasures) {
        for (SexSplit split : kSexSplits) {
            c.lines << QString::fromUtf8(m.averagedKey) + QString::fromUtf8(splitLabel(split)) +
                           record_values::shortText(r.find(aggregatedKey(m, split)), na);
        }
    }
    c.lines << QStringLiteral("Year Group Num: ") +
                   valuetext::valueTextOr(r.find(k::kYearGroupNum), na);
    c.lines << QStringLiteral("Male Num: ") + valuetext::valueTextOr(r.find(k::kMaleNum), na);
    c.lines << QStringLiteral("Female Num: ") + valuetext::valueTextOr(r.find(k::kFemaleNum), na);
    return c;
}
