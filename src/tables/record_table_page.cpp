/*
 * Builds a loading screen that turns the values of one box into a grid that can be sorted,
 * searched and copied from. loadRecords() checks and orders the values and hands them to
 * showRecords(), which fills the model first and then builds the widgets that read from it. After
 * that the header and the search field drive the model, and updateCount() rewrites the count label
 * both when one of them starts work and when the model signals arranged. The label and the grid do
 * not exist until records are shown, so updateCount() and copySelectedRows() test for null first.
 */
#include "tables/record_table_page.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "operations/app_store.h"
#include "operations/box_reader.h"
#include "ui/search_field.h"

namespace {

// Rows measured for a column's first width: measuring all of them would stall the window.
constexpr int kMeasuredRows = 200;
constexpr int kMaxColumnWidth = 320;

// The locale is fixed so that the thousands separator does not follow the system's settings: 1234
// gives "1,234 rows", 1 gives "1 row" and 0 gives "0 rows".
QString rows(qsizetype n) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(static_cast<qlonglong>(n)) +
           (n == 1 ? QStringLiteral(" row") : QStringLiteral(" rows"));
}

}  // namespace

RecordTablePage::RecordTablePage(const QString& title, std::vector<TableColumn> columns,
                                 const QString& emptyText, QWidget* parent)
    : ui::Page(title, parent),
      m_model(new RecordTableModel(std::move(columns), this)),
      m_emptyText(emptyText) {
    // Connected before any load starts; updateCount() returns at once while the label does not
    // exist.
    connect(m_model, &RecordTableModel::arranged, this, &RecordTablePage::updateCount);
    setLoading(true);
}

void RecordTablePage::requireMap(const store::Value& value) {
    // Records written in this run and those read back from disk are both maps with text
    // keys; anything else is a damaged box and is reported, not skipped.
    value.asMap();
}

void RecordTablePage::loadRecords(const char* boxName, store::BoxType type, RecordCheck check) {
    m_table = nullptr;
    // The first lambda runs off the UI thread, so it captures the check and the order by value and
    // never touches the page. m_order is copied at this moment: setRecordOrder() has no effect on
    // a load that has already begun. Only the second lambda uses the page and its widgets.
    loadFromBox<RecordTableModel::Records>(
        this, boxName, type,
        [check, order = m_order](const std::vector<store::Value>& values) {
            // Every value is checked before the copy is made, so one bad value ends the load and
            // no partial table is shown.
            for (const store::Value& r : values) check(r);
            // The values arrive as const, and the order function rearranges its argument in place,
            // so it needs a copy to work on.
            auto records = std::make_shared<std::vector<store::Value>>(values);  // shared records
            if (order) order(*records);
            return RecordTableModel::Records(std::move(records));
        },
        [this](RecordTableModel::Records records) { showRecords(std::move(records)); });
}

void RecordTablePage::showRecords(RecordTableModel::Records records) {
    // Filled first, because the empty test and the column widths below both read from the model.
    m_model->setRecords(std::move(records));
    // No grid is built on this path: m_table keeps the null that loadRecords() gave it, so
    // copySelectedRows() does nothing.
    if (m_model->records().empty() && !m_emptyText.isEmpty()) {
        auto* empty = new QLabel(m_emptyText);
        empty->setObjectName(QStringLiteral("EmptyText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMargin(24);
        setBody(empty, false);
        setLoading(false);
        return;
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto* bar = new QHBoxLayout;
    // The local pointer keeps the SearchField type, which setResults() needs further down;
    // m_search holds the same object as a plain QLineEdit.
    auto* search = new ui::SearchField(QStringLiteral("Search"));
    m_search = search;
    m_search->setObjectName(QStringLiteral("TableSearch"));
    bar->addWidget(m_search, 1);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("TableCount"));
    bar->addWidget(m_count);
    column->addLayout(bar);

    m_table = new QTableView;
    m_table->setObjectName(QStringLiteral("RecordTable"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setAlternatingRowColors(true);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row as high as the first: the view never measures 420,000 rows.
    QHeaderView* rowsHeader = m_table->verticalHeader();
    rowsHeader->setVisible(false);
    rowsHeader->setSectionResizeMode(QHeaderView::Fixed);
    rowsHeader->setDefaultSectionSize(m_table->fontMetrics().height() + 12);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSortIndicatorShown(true);
    // Section -1 puts the arrow on no column, since the rows start in their loaded order. It is
    // set before the signal is connected, so it does not start a sort.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    // A click on a header sorts, a second click the other way; the model sorts off the UI
    // thread. setSortingEnabled would sort at once on the current indicator instead.
    connect(header, &QHeaderView::sortIndicatorChanged, m_model,
            [this](int section, Qt::SortOrder order) {
                // Set before the sort starts, because updateCount() shows this text whenever the
                // model reports that it is still arranging.
                m_busyText = QStringLiteral("Sorting\u2026");
                m_model->sort(section, order);
                updateCount();
            });
    const QFontMetrics fm(header->font());
    // A column is as wide as its header plus 40 or its widest measured cell plus 24, whichever is
    // more, up to the maximum. A header of 70 pixels and a cell of 150 give max(110, 174) = 174; a
    // cell of 400 gives 424, which is cut to 320.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        int width = fm.horizontalAdvance(
                        m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) +
                    40;  // room for the sort arrow
        const int measured = std::min(m_model->rowCount(), kMeasuredRows);
        for (int r = 0; r < measured; ++r)
            width = std::max(width, m_table->fontMetrics().horizontalAdvance(
                                        m_model->index(r, c).data().toString()) +
                                        24);
        m_table->setColumnWidth(c, std::min(width, kMaxColumnWidth));
    }
    column->addWidget(m_table, 1);
    search->setResults(m_table);

    auto* copy = new QAction(QStringLiteral("Copy rows"), m_table);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the grid or a child of it has the focus, so Ctrl+C in the
    // search field still copies the text selected there.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &RecordTablePage::copySelectedRows);
    m_table->addAction(copy);
    // This policy makes the right-click menu from the grid's own actions, so the copy action
    // appears there too.
    m_table->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The view's own Ctrl+C copies one cell; here it copies the selected rows.
    m_table->installEventFilter(this);

    connect(m_search, &QLineEdit::textChanged, m_model, [this](const QString& text) {
        m_busyText = QStringLiteral("Searching\u2026");
        m_model->setQuery(text);
        updateCount();
    });
    setBody(body, false);
    // The label was created without text and gets its first count here.
    updateCount();
    setLoading(false);
    // The keyboard scrolls the rows at once.
    m_table->setFocus();
}

bool RecordTablePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_table && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelectedRows();
        // Returning true ends the event, so the view's own key handling cannot overwrite the
        // clipboard afterwards.
        return true;
    }
    return ui::Page::eventFilter(watched, event);
}

QString RecordTablePage::countText() const { return m_count ? m_count->text() : QString(); }

void RecordTablePage::updateCount() {
    if (!m_count) return;
    const auto total = static_cast<qsizetype>(m_model->records().size());
    if (m_model->isArranging()) {
        m_count->setText(m_busyText);
        return;
    }
    // Equal counts read as a plain total, so a search that keeps all of 5 rows shows "5 rows",
    // while one that keeps none shows "0 of 5 rows".
    const qsizetype shown = m_model->rowCount();
    m_count->setText(shown == total ? rows(total)
                                    : QLocale(QLocale::English, QLocale::UnitedStates)
                                              .toString(static_cast<qlonglong>(shown)) +
                                          QStringLiteral(" of ") + rows(total));
}

void RecordTablePage::copySelectedRows() {
    if (!m_table || !m_table->selectionModel()) return;
    std::vector<int> selected;
    // The view shows m_model directly, with no proxy between them, so its row numbers can go to
    // rowsAsTsv() unchanged.
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        selected.push_back(i.row());
    // With nothing selected, the clipboard keeps what it held.
    if (selected.empty()) return;
    // Counted before the vector is moved away, as its size cannot be relied on after that.
    const qsizetype n = static_cast<qsizetype>(selected.size());
    QApplication::clipboard()->setText(m_model->rowsAsTsv(std::move(selected)));
    showMessage(QStringLiteral("Copied %1 to the clipboard.").arg(rows(n)));
}
