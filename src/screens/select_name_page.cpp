/*
 * Supplies the shared student picker with the students found in the survey answers. buildEntries
 * groups the rows by student, finds the latest row of each and takes the name parts from it; a tap
 * hands the entry's whole identity, not just a name, to the student's menu.
 */
#include "screens/select_name_page.h"

#include "datasets/dataset_state.h"
#include "operations/app_store.h"
#include "screens/my_data_page.h"

SelectNamePage::SelectNamePage(QWidget* parent)
    : StudentPickerPage(
          {boxes::kSurveyResponses, surveyResponseType()}, &SelectNamePage::buildEntries,
          [](const StudentEntry& e) { return new MyDataPage(e.student); }, parent) {
    setEmptyText(noSurveyDataText());
}

std::vector<SelectNamePage::StudentEntry> SelectNamePage::buildEntries(
    const std::vector<store::Value>& values) {
    std::vector<const SurveyResponse*> rows(values.size());
    // Each value keeps its place, because groups.owner is read by the same index below.
    for (std::size_t i = 0; i < values.size(); ++i) rows[i] = values[i].ifRecord<SurveyResponse>();
    student_identity::StudentGroups groups = student_identity::groupStudents(rows);
    std::vector<const SurveyResponse*> latest(groups.students.size(), nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint32_t s = groups.owner[i];
        if (s == student_identity::kNoStudent) continue;
        const SurveyResponse*& l = latest[s];
        // With equal times the row further on in the box wins: of times 10, 30 and 30, the third
        // is taken.
        if (l == nullptr ||
            rows[i]->responseTime().microsSinceEpoch >= l->responseTime().microsSinceEpoch)
            l = rows[i];
    }
    std::vector<StudentEntry> entries;
    entries.reserve(groups.students.size());
    for (std::size_t s = 0; s < groups.students.size(); ++s) {
        // Relies on every grouped student owning at least one row; the loop above has then set its
        // pointer.
        const SurveyResponse& r = *latest[s];
        StudentEntry e;
        e.student = std::move(groups.students[s]);
        e.displayName = e.student.label();
        e.firstName = r.firstName().value_or(QString()).trimmed();
        e.lastName = r.lastName().value_or(QString()).trimmed();
        e.yearGroup =
            e.student.yearGroup().isEmpty() ? QStringLiteral("Unknown") : e.student.yearGroup();
        entries.push_back(std::move(e));
    }
    return entries;
}
