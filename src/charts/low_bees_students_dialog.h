#pragma once
// The list of the students in the low BEES band: a modal dialog with five sort orders,
// two shortcuts per student (the averaged chart, the monitoring charts) and the export of
// the list. It knows no screen: it asks for them through its signals.

#include <QDialog>
#include <vector>

#include "charts/emo_wellbeing_stats_data.h"

class QComboBox;
class QStandardItemModel;
class QTableView;

class LowBeesStudentsDialog : public QDialog {
    Q_OBJECT
public:
    // `students` in load order; the list shows a sorted copy. Sized to fit inside the
    // parent's window.
    LowBeesStudentsDialog(std::vector<emo_stats::LowBeesStudent> students, QWidget* parent);
    // What the list ranks by, and where the other follow-up list is.
    static const char* const kAboutText;

signals:
    // A shortcut was chosen; the dialog has closed. `name` is the student's trimmed name.
    void averagedChartRequested(const QString& name);
    void monitoringChartsRequested(const QString& name);
    void exportRequested();
    // The other follow-up list was asked for; the dialog has closed.
    void changesListRequested();

private:
    QTableView* buildList();
    // Refills the list sorted by the selector's current choice.
    void showSorted();
    // The shortcut of the cell at `index`, when it is one: closes, then asks for the screen.
    void activate(const QModelIndex& index);

    std::vector<emo_stats::LowBeesStudent> m_students;
    QComboBox* m_sort = nullptr;
    QStandardItemModel* m_model = nullptr;
    QTableView* m_list = nullptr;
};
