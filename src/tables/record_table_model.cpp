#include "tables/record_table_model.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <numeric>

#include "operations/operation_runner.h"

namespace {

const std::vector<store::Value> kNoRecords;

// Checked every so many rows: a search overtaken by a newer one stops early.
constexpr int kCancelStride = 4096;

QString tsvCell(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return text;
}

}  // namespace

RecordTableModel::RecordTableModel(std::vector<TableColumn> columns, QObject* parent)
    : QAbstractTableModel(parent),
      m_columns(std::move(columns)),
      m_records(std::make_shared<const std::vector<store::Value>>()),
      m_generation(std::make_shared<std::atomic<quint64>>(0)) {}

RecordTableModel::~RecordTableModel() { ++*m_generation; }

void RecordTableModel::setRecords(Records records) {
    beginResetModel();
    ++*m_generation;
    m_records = records ? std::move(records) : std::make_shared<const std::vector<store::Value>>();
    m_rows.resize(m_records->size());
    std::iota(m_rows.begin(), m_rows.end(), 0);
    m_query.clear();
    m_sortColumn = -1;
    endResetModel();
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

const store::Value& RecordTableModel::recordAt(int row) const {
    return (*m_records)[static_cast<std::size_t>(m_rows.at(static_cast<std::size_t>(row)))];
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const TableColumn& column = m_columns[static_cast<std::size_t>(index.column())];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return column.text(recordAt(index.row()));
        case Qt::TextAlignmentRole:
            return column.number ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return m_columns[static_cast<std::size_t>(section)].header;
    return {};
}

void RecordTableModel::sort(int column, Qt::SortOrder order) {
    m_sortColumn = column >= 0 && column < columnCount() ? column : -1;
    m_order = order;
    rearrange();
}

void RecordTableModel::setQuery(const QString& query) {
    if (query == m_query) return;
    m_query = query;
    rearrange();
}

void RecordTableModel::rearrange() {
    const quint64 generation = ++*m_generation;
    ++m_pending;
    QPointer<RecordTableModel> self(this);
    ops::runOnPool([self, generation, shared = m_generation, records = m_records,
                    columns = m_columns, query = m_query, sortColumn = m_sortColumn,
                    order = m_order] {
        auto rows = std::make_shared<std::vector<int>>(
            arrange(*records, columns, query, sortColumn, order, shared.get(), generation));
        if (*shared != generation) rows.reset();  // overtaken: nothing to show
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, rows] {
                if (!self) return;
                --self->m_pending;
                if (!rows || *self->m_generation != generation) return;
                self->beginResetModel();
                self->m_rows = std::move(*rows);
                self->endResetModel();
                emit self->arranged();
            },
            Qt::QueuedConnection);
    });
}

std::vector<int> RecordTableModel::arrange(const std::vector<store::Value>& records,
                                           const std::vector<TableColumn>& columns,
                                           const QString& query, int sortColumn,
                                           Qt::SortOrder order,
                                           const std::atomic<quint64>* generation,
                                           quint64 expected) {
    const auto overtaken = [&] { return generation && *generation != expected; };
    const QStringList words = query.simplified().split(u' ', Qt::SkipEmptyParts);
    std::vector<int> rows;
    rows.reserve(words.isEmpty() ? records.size() : records.size() / 8);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i % kCancelStride == 0 && overtaken()) return {};
        bool keep = true;
        if (!words.isEmpty()) {
            // The cells' texts once per row, then every word looked for among them.
            QStringList cells;
            cells.reserve(static_cast<qsizetype>(columns.size()));
            for (const TableColumn& c : columns) cells << c.text(records[i]);
            for (const QString& word : words) {
                keep = std::any_of(cells.cbegin(), cells.cend(), [&](const QString& cell) {
                    return cell.contains(word, Qt::CaseInsensitive);
                });
                if (!keep) break;
            }
        }
        if (keep) rows.push_back(static_cast<int>(i));
    }
    if (sortColumn < 0 || sortColumn >= static_cast<int>(columns.size())) return rows;
    const TableColumn& column = columns[static_cast<std::size_t>(sortColumn)];
    // Keys made once per row, not once per comparison.
    struct Key {
        std::optional<double> number;
        QString text;
    };
    std::vector<Key> keys(rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k % kCancelStride == 0 && overtaken()) return {};
        const store::Value& r = records[static_cast<std::size_t>(rows[k])];
        keys[k].text = column.text(r);
        if (column.number) keys[k].number = column.number(r);
    }
    std::vector<std::size_t> perm(rows.size());
    std::iota(perm.begin(), perm.end(), 0);
    const auto less = [&](std::size_t a, std::size_t b) {
        const Key& x = keys[a];
        const Key& y = keys[b];
        if (x.number.has_value() != y.number.has_value()) return x.number.has_value();
        if (x.number && *x.number != *y.number) return *x.number < *y.number;
        return x.text.compare(y.text, Qt::CaseInsensitive) < 0;
    };
    // Descending keeps equal rows in their own order too.
    if (order == Qt::AscendingOrder)
        std::stable_sort(perm.begin(), perm.end(), less);
    else
        std::stable_sort(perm.begin(), perm.end(),
                         [&](std::size_t a, std::size_t b) { return less(b, a); });
    std::vector<int> sorted(rows.size());
    for (std::size_t k = 0; k < perm.size(); ++k) sorted[k] = rows[perm[k]];
    return sorted;
}

QString RecordTableModel::rowsAsTsv(std::vector<int> rows) const {
    std::sort(rows.begin(), rows.end());
    QStringList headers;
    for (const TableColumn& c : m_columns) headers << tsvCell(c.header);
    QStringList lines{headers.join(u'\t')};
    for (const int row : rows) {
        if (row < 0 || row >= rowCount()) continue;
        QStringList cells;
        for (const TableColumn& c : m_columns) cells << tsvCell(c.text(recordAt(row)));
        lines << cells.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}
