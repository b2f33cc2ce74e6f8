/*
 * Supplies the shared student picker with the averaged records. The base page is given the box to
 * read, buildEntries to turn its values into entries, and a function that opens the chart of a
 * tapped entry by full name. The stale bar is given a way to make a new copy of this screen, to
 * show after a rebuild.
 */
#include "screens/select_averaged_name_page.h"

#include "charts/averaged_individual_data_chart_page_by_name.h"
#include "operations/app_store.h"
#include "record/record_values.h"
#include "record/student_name.h"
#include "screens/dataset_stale_bar.h"

namespace {

// The text form of a value, "" when the key is missing or null.
QString textOf(const store::Value& record, const char* key) {
    return record_values::valueText(record.find(key));
}

}  // namespace

SelectAveragedNamePage::SelectAveragedNamePage(QWidget* parent)
    : StudentPickerPage(
          {boxes::kAveragedDataName, std::nullopt}, &SelectAveragedNamePage::buildEntries,
          [](const StudentEntry& e) {
              return new AveragedIndividualDataChartPageByName(e.fullName);
          },
          parent) {
    setEmptyText(emptyDatasetText(Dataset::Averaged));
    DatasetStaleBar::addTo(this, Dataset::Averaged, [] { return new SelectAveragedNamePage; });
}

std::vector<SelectAveragedNamePage::StudentEntry> SelectAveragedNamePage::buildEntries(
    const std::vector<store::Value>& values) {
    EntriesByKey entries;
    for (const auto& record : values) {
        record.asMap();  // throws store::Error for a value that is not an averaged record
        StudentEntry e;
        e.firstName = textOf(record, "First Name").trimmed();
        const QString middle = textOf(record, "Middle Name").trimmed();
        e.lastName = textOf(record, "Last Name").trimmed();
        e.fullName = student_name::fullName(e.firstName, middle, e.lastName);
        if (e.fullName.isEmpty()) continue;
        // Only the shown text is simplified: "Jack  King" with two spaces appears with one.
        // fullName keeps both, because the chart is opened with it.
        e.displayName = e.fullName.simplified();
        // The year group may stand under either key; the second is tried only when the first is
        // missing.
        const store::Value* year = record.find("Year Group");
        if (record_values::isMissing(year)) year = record.find("YearGroup");
        e.yearGroup = record_values::isMissing(year) ? QStringLiteral("Unknown")
                                                     : record_values::valueText(year).trimmed();
        // Built before `e` is moved into the list. One name in two year groups gives two entries.
        const QString key = e.fullName + QLatin1Char('|') + e.yearGroup;
        entries.add(key, std::move(e));
    }
    return entries.take();
}
