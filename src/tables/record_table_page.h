#pragma once
// The shape shared by the record tables (the raw data and the two datasets): a loading
// screen that reads every value of one box once, when it opens, and shows them as a grid
// with a header per column. Any column sorts (click its header); the search field keeps
// the rows each of whose words some cell holds (Down moves into the grid, Escape clears
// the field before it goes back); Ctrl+C copies the selected rows as tab-separated text
// with the header line.

#include <QPointer>
#include <vector>

#include "store/store.h"
#include "store/value.h"
#include "tables/record_table_model.h"
#include "ui/page.h"

class QLabel;
class QLineEdit;
class QTableView;

class RecordTablePage : public ui::Page {
    Q_OBJECT
public:
    // The records loaded, in the box's key order unless the table orders them.
    const std::vector<store::Value>& records() const { return m_model->records(); }
    // The grid; null until the records are in, and while the empty text shows.
    QTableView* table() const { return m_table; }
    RecordTableModel* model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }
    // "420,000 rows", "12 of 420,000 rows"; "Sorting…" or "Searching…" while rows are
    // arranged.
    QString countText() const;
    // Copies the selected rows (Ctrl+C does the same).
    void copySelectedRows();

protected:
    // `emptyText`: shown centred when the box holds no record; empty for an empty grid.
    RecordTablePage(const QString& title, std::vector<TableColumn> columns,
                    const QString& emptyText, QWidget* parent);

    // Throws when the table cannot show the value. Called off the UI thread on every value.
    using RecordCheck = void (*)(const store::Value&);
    // The check of the dataset tables: every value is a map.
    static void requireMap(const store::Value& value);

    // Reads the committed values of the box (opened with `type`) off the UI thread; a value
    // that fails `check`, or a box that cannot be opened, ends the load with "Error: " +
    // the error's text.
    void loadRecords(const char* boxName, store::BoxType type = std::nullopt,
                     RecordCheck check = &RecordTablePage::requireMap);

    // Puts the loaded records in their first order (off the UI thread); by default the
    // box's key order stays.
    using RecordOrder = void (*)(std::vector<store::Value>&);
    void setRecordOrder(RecordOrder order) { m_order = order; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRecords(RecordTableModel::Records records);
    void updateCount();

    RecordTableModel* m_model;
    QString m_emptyText;
    RecordOrder m_order = nullptr;
    QTableView* m_table = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_count = nullptr;
    QString m_busyText;  // while a sort or search is worked out
};
