/*
 * Describes the aggregated dataset to the shared dataset page: which columns it has, how its rows
 * are first ordered and how the page is opened again. columns() pairs each header with a way to
 * read a record, by key for the measures and counts and through two lambdas of its own for the
 * year group. The class keeps no state beyond what it passes to its base.
 */
#include "tables/show_aggregated_data_page_by_name.h"

#include <algorithm>

#include "datasets/data_by_name_aggregated.h"
#include "record/record_values.h"
#include "record/year_group.h"

namespace {

// The leading space joins the label to the measure's name in a header. Total leaves the switch and
// takes the last return.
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
    // Stable, so records whose year groups compare equal keep the order they came in.
    std::stable_sort(
        records.begin(), records.end(), [](const store::Value& a, const store::Value& b) {
            return year_group::compare(
                       record_values::valueText(a.find(aggregated_keys::kYearGroup)),
                       record_values::valueText(b.find(aggregated_keys::kYearGroup))) < 0;
        });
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
        // Only the displayed text is replaced; the sort number below is parsed from the stored
        // value.
        return year_group::isMissing(y) ? QStringLiteral("No year group") : y;
    };
    // As text "10" would sort before "7"; as numbers they are 10.0 and 7.0. A year group that is
    // not a whole number yields no number.
    year.number = [](const store::Value& r) -> std::optional<double> {
        const auto n =
            record_values::parseWholeNumber(record_values::valueText(r.find(k::kYearGroup)));
        return n ? std::optional<double>(static_cast<double>(*n)) : std::nullopt;
    };
    out.push_back(std::move(year));
    for (const Measure& m : kMeasures) {
        // The splits are the inner loop, so the columns of one measure stand side by side.
        for (SexSplit split : kSexSplits) {
            out.push_back(
                keyColumn(QString::fromUtf8(m.averagedKey) + QString::fromUtf8(splitLabel(split)),
                          aggregatedKey(m, split), na, KeyCell::ShortNumber));
        }
    }
    const std::pair<const char*, const char*> counts[] = {{"Year Group Num", k::kYearGroupNum},
                                                          {"Male Num", k::kMaleNum},
                                                          {"Female Num", k::kFemaleNum}};
    for (const auto& [header, key] : counts)
        out.push_back(keyColumn(QString::fromLatin1(header), key, na, KeyCell::Number));
    return out;
}

// The page made by reopen has no parent, so whoever calls it must take ownership.
ShowAggregatedDataPageByName::ShowAggregatedDataPageByName(QWidget* parent)
    : DatasetTablePage(aggregatedDataset(),
                       {.title = QStringLiteral("Aggregated Data (by year & sex)"),
                        .columns = columns(),
                        .order = &byYearGroup,
                        .reopen = [] { return new ShowAggregatedDataPageByName; }},
                       parent) {}
