#pragma once
// "Changes Since Last Survey": the students who fell by at least N points since their
// previous sitting, or who were low at their last K sittings in a row, straight from the
// imported answers (box surveyResponses; no dataset needed). The facts of every student
// are computed once, off the UI thread, when the screen opens; N, K, the search and the
// year-group filter then only choose and order them.
//
// "Save Reports for This List" makes one PDF of the students shown (follow_up_pack) on a
// pool thread, with a determinate bar and Cancel under the tools; leaving the screen
// cancels it.
//
// Keyboard: Enter in the search field opens the first student listed, Down moves into the
// list, Enter there opens the current one; Escape clears the field before it goes back. Back from a
// student's charts finds the list as it was left.

#include <memory>
#include <vector>

#include "datasets/wellbeing_changes.h"
#include "ui/page.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
namespace ui {
class CardList;
}
namespace follow_up_pack {
struct Progress;
}

class WellbeingChangesPage : public ui::Page {
    Q_OBJECT
public:
    explicit WellbeingChangesPage(QWidget* parent = nullptr);
    // What the list looks at, and where the other follow-up list is.
    static const char* const kAboutText;
    ~WellbeingChangesPage() override;

    wellbeing_changes::Criteria criteria() const { return m_criteria; }
    // Every student with a score (once loaded) and those listed now, in list order.
    const std::vector<wellbeing_changes::StudentChange>& students() const { return m_students; }
    const std::vector<const wellbeing_changes::StudentChange*>& shown() const { return m_shown; }

    QSpinBox* fallSpin() const { return m_fall; }
    QSpinBox* lowRunSpin() const { return m_lowRun; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* yearFilter() const { return m_year; }
    QLabel* summaryLabel() const { return m_summary; }
    ui::CardList* list() const { return m_list; }
    QPushButton* saveReportsButton() const { return m_saveReports; }
    QProgressBar* reportsProgress() const { return m_reportsBar; }
    QPushButton* cancelReportsButton() const { return m_cancelReports; }

    // Opens the charts of the listed student in `row` (as a click or Enter does).
    void openRow(int row);
    // Writes the students listed now as wellbeing_changes.csv into Downloads.
    void exportToCsv();
    // Saves the reports of the students shown as one PDF into Downloads.
    void saveReportsForList();
    // Stops the reports being made; nothing is saved.
    void cancelReports();
    bool makingReports() const { return m_reports != nullptr; }

private:
    void applyLoaded(std::vector<wellbeing_changes::StudentChange> students);
    void refreshList();
    void showReportsProgress();
    void reportsEnded();

    std::vector<wellbeing_changes::StudentChange> m_students;
    std::vector<QString> m_searchKeys;  // per student, folded as the pickers fold names
    std::vector<const wellbeing_changes::StudentChange*> m_listed;  // by the criteria
    std::vector<const wellbeing_changes::StudentChange*> m_shown;   // and search and year
    wellbeing_changes::Criteria m_criteria;
    bool m_loaded = false;
    QSpinBox* m_fall = nullptr;
    QSpinBox* m_lowRun = nullptr;
    QLineEdit* m_search = nullptr;
    QComboBox* m_year = nullptr;
    QPushButton* m_export = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_count = nullptr;
    ui::CardList* m_list = nullptr;
    QPushButton* m_saveReports = nullptr;
    QWidget* m_reportsRow = nullptr;  // the bar and Cancel, while the reports are made
    QLabel* m_reportsText = nullptr;
    QProgressBar* m_reportsBar = nullptr;
    QPushButton* m_cancelReports = nullptr;
    QTimer* m_reportsPoll = nullptr;
    std::shared_ptr<follow_up_pack::Progress> m_reports;  // set while they are made
};
