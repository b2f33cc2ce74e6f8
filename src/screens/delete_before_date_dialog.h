#pragma once
// The dialog of "Delete Survey Data Before…": a day chosen in a calendar pop-up, and what
// deleting the answers before it would remove, said again at every change. "Delete…" is
// enabled only when something would go; accepted means the user wants the deletion (the
// caller still asks for confirmation).

#include <QDate>
#include <QDialog>
#include <optional>

#include "datasets/deletion_before_date.h"

class QDateEdit;
class QLabel;
class QPushButton;

class DeleteBeforeDateDialog : public QDialog {
    Q_OBJECT
public:
    explicit DeleteBeforeDateDialog(QWidget* parent = nullptr);

    // The stored answers, once they are counted (until then the dialog says so).
    void setIndex(DateDeletionIndex index);
    // The store could not be read.
    void setError(const QString& text);

    QDate date() const;
    void setDate(const QDate& day);
    DateDeletionSummary summary() const { return m_summary; }
    QDateEdit* dateEdit() const { return m_date; }
    QLabel* summaryLabel() const { return m_text; }
    // Which days the chosen date covers.
    QLabel* daysLabel() const { return m_days; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    void updateSummary();

    std::optional<DateDeletionIndex> m_index;
    DateDeletionSummary m_summary;
    QDateEdit* m_date = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_days = nullptr;
    QPushButton* m_delete = nullptr;
};

// The whole action from the data management screen `page`: the dialog (non-blocking,
// window-modal), the stored answers counted off the UI thread, the confirmation, and the
// deletion as a writer.
void deleteSurveyDataBefore(QWidget* page);
