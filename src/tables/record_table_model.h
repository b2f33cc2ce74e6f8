#pragma once
// The grid behind the record tables: one row per stored record, one column per field,
// read from the loaded snapshot as rows are drawn (no widget and no text held per row).
// Sorting and searching run on the thread pool over the same snapshot, so that 420,000
// rows rearrange without stopping the window; the rows shown change in one step when the
// work is done.

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "store/value.h"

struct TableColumn {
    QString header;
    // The cell's text; pure (called off the UI thread too).
    std::function<QString(const store::Value&)> text;
    // For a column of numbers: the cell's number, by which it sorts (cells without one
    // after those with one, by text). Pure.
    std::function<std::optional<double>(const store::Value&)> number = {};
};

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using Records = std::shared_ptr<const std::vector<store::Value>>;

    explicit RecordTableModel(std::vector<TableColumn> columns, QObject* parent = nullptr);
    ~RecordTableModel() override;

    // Shows every record, in the order given.
    void setRecords(Records records);
    const std::vector<store::Value>& records() const { return *m_records; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Sorts the rows by the column, stable; -1 restores the records' own order. The rows
    // show in the new order once the work is done (arranged()), in one layout change: the
    // current and selected rows stay with their records. Of sorts asked for while one is
    // worked out, the last one asked for shows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Shows only the rows each of whose words (case-insensitive) some cell holds, as the
    // pickers search; an empty query shows every row.
    void setQuery(const QString& query);
    // Whether a sort or a search is still being worked out.
    bool isArranging() const { return m_pending > 0; }

    const store::Value& recordAt(int row) const;
    // The header and the given rows (shown order) as tab-separated lines, the way a
    // spreadsheet pastes them: tabs and line breaks inside a cell become spaces.
    QString rowsAsTsv(std::vector<int> rows) const;

    // The rows a search and sort leave, in the order shown: pure, for the thread pool.
    static std::vector<int> arrange(const std::vector<store::Value>& records,
                                    const std::vector<TableColumn>& columns, const QString& query,
                                    int sortColumn, Qt::SortOrder order,
                                    const std::atomic<quint64>* generation = nullptr,
                                    quint64 expected = 0);

signals:
    // The rows shown changed after a sort or a search.
    void arranged();

private:
    using Rows = std::shared_ptr<const std::vector<int>>;
    struct Arrangement;

    void rearrange();
    void apply(Arrangement arrangement);

    std::vector<TableColumn> m_columns;
    Records m_records;
    Rows m_rows;           // indices into *m_records, in the order shown
    QString m_shownQuery;  // what the rows shown were searched with
    QString m_query;
    int m_sortColumn = -1;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    // Work started earlier than the last is dropped when it ends (or stops early).
    std::shared_ptr<std::atomic<quint64>> m_generation;
    int m_pending = 0;
};
