#include "tables/record_table_model.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <numeric>
#include <utility>

#include "operations/operation_runner.h"

namespace {

// The text without its accents ("Schröder" -> "Schroder"), as the pickers search names;
// most cells are plain ASCII and come back as they are, at once.
QString accentsDropped(const QString& text) {
    const bool ascii =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) return text;
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) out += c;
    return out;
}

const std::vector<store::Value> kNoRecords;

// Checked every so many rows: a search overtaken by a newer one stops early.
constexpr int kCancelStride = 4096;

// Giving a few megabytes back to the system takes milliseconds on a busy machine: the
// rows a rearrangement replaces are let go on the thread pool, not on the UI thread.
template <class T>
void releaseOnPool(T value) {
    ops::runOnPool([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

// Where each row of `shown` stands in `next`, which holds the same records in another order.
std::vector<int> newPositions(const std::vector<int>& shown, const std::vector<int>& next,
                              std::size_t recordCount) {
    std::vector<int> at(recordCount, -1);
    for (std::size_t k = 0; k < next.size(); ++k)
        at[static_cast<std::size_t>(next[k])] = static_cast<int>(k);
    std::vector<int> moved(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k)
        moved[k] = at[static_cast<std::size_t>(shown[k])];
    return moved;
}

QString tsvCell(QString text) {
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return text;
}

}  // namespace

// A rearrangement worked out on the pool, for the UI thread to show.
struct RecordTableModel::Arrangement {
    quint64 generation = 0;
    QString query;  // what the rows were searched with
    Rows rows;      // null when overtaken
    // The same rows in a new order: the new position of the row at each position shown
    // when the work started. Otherwise the search changed which rows show.
    std::optional<std::vector<int>> moved;
};

RecordTableModel::RecordTableModel(std::vector<TableColumn> columns, QObject* parent)
    : QAbstractTableModel(parent),
      m_columns(std::move(columns)),
      m_records(std::make_shared<const std::vector<store::Value>>()),
      m_rows(std::make_shared<const std::vector<int>>()),
      m_generation(std::make_shared<std::atomic<quint64>>(0)) {}

RecordTableModel::~RecordTableModel() { ++*m_generation; }

void RecordTableModel::setRecords(Records records) {
    beginResetModel();
    ++*m_generation;
    m_records = records ? std::move(records) : std::make_shared<const std::vector<store::Value>>();
    auto rows = std::make_shared<std::vector<int>>(m_records->size());
    std::iota(rows->begin(), rows->end(), 0);
    releaseOnPool(std::exchange(m_rows, std::move(rows)));
    m_query.clear();
    m_shownQuery.clear();
    m_sortColumn = -1;
    endResetModel();
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows->size());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

const store::Value& RecordTableModel::recordAt(int row) const {
    return (*m_records)[static_cast<std::size_t>(m_rows->at(static_cast<std::size_t>(row)))];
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
    // Under the same search the same rows come back in another order: the view then keeps
    // its current and selected rows through a layout change, which needs each row's move.
    Rows shown = m_query == m_shownQuery ? m_rows : nullptr;
    ops::runOnPool([self, generation, shared = m_generation, records = m_records,
                    columns = m_columns, query = m_query, sortColumn = m_sortColumn,
                    order = m_order, shown = std::move(shown)] {
        Arrangement done;
        done.generation = generation;
        done.query = query;
        done.rows = std::make_shared<const std::vector<int>>(
            arrange(*records, columns, query, sortColumn, order, shared.get(), generation));
        if (shown && *shared == generation)
            done.moved = newPositions(*shown, *done.rows, records->size());
        if (*shared != generation) done = {};  // overtaken: nothing to show
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done = std::move(done)]() mutable {
                if (self) self->apply(std::move(done));
            },
            Qt::QueuedConnection);
    });
}

void RecordTableModel::apply(Arrangement done) {
    --m_pending;
    if (!done.rows || done.generation != *m_generation) {
        releaseOnPool(std::move(done));
        return;
    }
    if (done.moved) {
        // One layout change: the view moves its persistent rows (current, selected) with
        // their records and repaints what it shows.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from)
            to << createIndex((*done.moved)[static_cast<std::size_t>(i.row())], i.column());
        changePersistentIndexList(from, to);
        std::swap(m_rows, done.rows);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        beginResetModel();
        std::swap(m_rows, done.rows);
        m_shownQuery = done.query;
        endResetModel();
    }
    releaseOnPool(std::move(done));  // the rows shown before
    emit arranged();
}

std::vector<int> RecordTableModel::arrange(const std::vector<store::Value>& records,
                                           const std::vector<TableColumn>& columns,
                                           const QString& query, int sortColumn,
                                           Qt::SortOrder order,
                                           const std::atomic<quint64>* generation,
                                           quint64 expected) {
    const auto overtaken = [&] { return generation && *generation != expected; };
    const QStringList words = accentsDropped(query).simplified().split(u' ', Qt::SkipEmptyParts);
    std::vector<int> rows;
    rows.reserve(words.isEmpty() ? records.size() : records.size() / 8);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i % kCancelStride == 0 && overtaken()) return {};
        bool keep = true;
        if (!words.isEmpty()) {
            // The cells' texts once per row, then every word looked for among them.
            QStringList cells;
            cells.reserve(static_cast<qsizetype>(columns.size()));
            for (const TableColumn& c : columns) cells << accentsDropped(c.text(records[i]));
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
        QCollatorSortKey text;
    };
    // Texts as people read them ("Íñigo" among the I's), not by code point.
    QCollator collator{QLocale(QLocale::English, QLocale::UnitedStates)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QCollatorSortKey none = collator.sortKey(QString());
    std::vector<Key> keys(rows.size(), Key{std::nullopt, none});
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (k % kCancelStride == 0 && overtaken()) return {};
        const store::Value& r = records[static_cast<std::size_t>(rows[k])];
        keys[k].text = collator.sortKey(column.text(r));
        if (column.number) keys[k].number = column.number(r);
    }
    std::vector<std::size_t> perm(rows.size());
    std::iota(perm.begin(), perm.end(), 0);
    const auto less = [&](std::size_t a, std::size_t b) {
        const Key& x = keys[a];
        const Key& y = keys[b];
        if (x.number.has_value() != y.number.has_value()) return x.number.has_value();
        if (x.number && *x.number != *y.number) return *x.number < *y.number;
        return x.text.compare(y.text) < 0;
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
