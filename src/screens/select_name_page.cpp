#include "screens/select_name_page.h"

#include "datasets/dataset_state.h"
#include "operations/app_store.h"
#include "record/student_name.h"
#include "screens/my_data_page.h"

SelectNamePage::SelectNamePage(QWidget* parent)
    : StudentPickerPage(
          {boxes::kSurveyResponses, surveyResponseType()}, &SelectNamePage::buildEntries,
          [](const StudentEntry& e) { return new MyDataPage(e.displayName); }, parent) {
    setEmptyText(noSurveyDataText());
}

std::vector<SelectNamePage::StudentEntry> SelectNamePage::buildEntries(
    const std::vector<store::Value>& values) {
    EntriesByKey entries;
    for (const auto& v : values) {
        const auto* r = v.ifRecord<SurveyResponse>();
        if (r == nullptr) continue;
        StudentEntry e;
        e.displayName = student_name::displayName(*r);
        e.firstName = r->firstName().value_or(QString()).trimmed();
        e.lastName = r->lastName().value_or(QString()).trimmed();
        // Stored as it is: " 7" and "7" are two entries.
        e.yearGroup = r->yearGroup().value_or(QStringLiteral("Unknown"));
        const QString key = e.displayName + QLatin1Char('|') + e.yearGroup;
        entries.add(key, std::move(e));
    }
    return entries.take();
}
