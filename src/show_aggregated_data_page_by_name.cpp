/*
 * Turns each record of the aggregated dataset into a card titled with its year group, with a line
 * per measure and sex split followed by the group counts. The constructor starts the load, and
 * card() formats one record without changing the page.
 */
#include "show_aggregated_data_page_by_name.h"

#include "app_store.h"
#include "dataset_stale_bar.h"
#include "data_by_name_aggregated.h"
#include "value_text.h"

namespace {

// The leading space matters, as the label is appended directly to the measure's key. Total shares
// the final return, which also gives the function a result for a value outside the enum.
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

// kLineCount has to equal the lines card() writes: one per measure and split, plus three.
ShowAggregatedDataPageByName::ShowAggregatedDataPageByName(QWidget* parent)
    : RecordTablePage(QStringLiteral("Aggregated Data (by Name)"), ui::CardList::Style::Plain,
                      kLineCount, emptyDatasetText(Dataset::Aggregated), parent) {
    DatasetStaleBar::addTo(this, Dataset::Aggregated, [] { return new ShowAggregatedDataPageByName; });
    loadAggregatedData();
}

void ShowAggregatedDataPageByName::loadAggregatedData() { loadRecords(boxes::kAggregatedDataName); }

ui::Card ShowAggregatedDataPageByName::card(const store::Value& r) const {
    namespace k = aggregated_keys;
    const QString na = QStringLiteral("N/A");
    ui::Card c;
    c.title = QStringLiteral("Year Group: ") +
              valuetext::valueTextOr(r.find(k::kYearGroup), QStringLiteral("Unknown"));
    for (const Measure& m : kMeasures) {
        for (SexSplit split : kSexSplits) {
            c.lines << QString::fromUtf8(m.averagedKey) + QString::fromUtf8(splitLabel(split)) +
                           valuetext::valueTextOr(r.find(aggregatedKey(m, split)), na);
        }
    }
    c.lines << QStringLiteral("Year Group Num: ") +
                   valuetext::valueTextOr(r.find(k::kYearGroupNum), na);
    c.lines << QStringLiteral("Male Num: ") + valuetext::valueTextOr(r.find(k::kMaleNum), na);
    c.lines << QStringLiteral("Female Num: ") + valuetext::valueTextOr(r.find(k::kFemaleNum), na);
    return c;
}
