/*
 * Shows the low-band students in a table that can be re-sorted, with two shortcut cells per row.
 * The constructor lays out the dialog, has buildList() create the model and view, and then calls
 * showSorted(), which refills the model from m_students and runs again on each change of the
 * selector. A delegate paints the shortcuts as text buttons; they are plain cells, so mouse clicks
 * and the key filter both end in activate(). That method reads the student's name from the row,
 * closes the dialog and emits the matching signal.
 */
#include "charts/low_bees_students_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "ui/theme.h"

namespace {

constexpr int kRowHeight = 48;

// Calls `activate` when Return, Enter or Space is pressed in the watched widget.
class KeyActivation : public QObject {
public:
    KeyActivation(QObject* parent, std::function<void()> activate)
        : QObject(parent), m_activate(std::move(activate)) {}

protected:
    // Returning true swallows the key, so the table does not act on it as well; this holds on the
    // student column too, where activate() opens nothing. Other keys and events pass on, which
    // keeps the arrow keys and Tab working.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                m_activate();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_activate;
};

// The list's columns: the student, then the two shortcuts.
enum LowBeesColumn { kStudentColumn, kAveragedColumn, kMonitoringColumn, kColumnCount };

// Draws the list's rows: the student elided to fit, each shortcut as a text button (link
// colour, semi-bold), a thin divider under every row but the last.
class LowBeesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole cell without calling the base class, so a selection or hover look from the
    // style does not appear. The focus background goes first, since the text has to lie over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The view paints its other cells with the same painter, so pen and font are put back at
        // the end.
        painter->save();
        if (opt.state & QStyle::State_HasFocus) {
            painter->fillRect(opt.rect, opt.palette.color(QPalette::Link).lighter(190));
        }
        QRect text = opt.rect.adjusted(12, 0, -12, 0);
        if (index.column() == kStudentColumn) {
            painter->setPen(opt.palette.color(QPalette::Text));
            painter->setFont(opt.font);
            painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                              opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, text.width()));
        } else {
            QFont font = opt.font;
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            painter->setPen(opt.palette.color(QPalette::Link));
            painter->drawText(text, Qt::AlignCenter, opt.text);
        }
        if (index.row() + 1 < index.model()->rowCount()) {
            painter->setPen(QPen(opt.palette.color(QPalette::Mid), 1));
            painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // The 24 makes up for the 12 pixels that paint() leaves free on each side; without it the
        // columns sized to their contents would come out too narrow.
        return {s.width() + 24, std::max(s.height(), kRowHeight)};
    }
};

}  // namespace

const char* const LowBeesStudentsDialog::kAboutText =
    "Ranks the students in the low band by their average BEES score over all their "
    "sittings. Who fell, or is low, at the latest sittings: Changes Since Last Survey.";

LowBeesStudentsDialog::LowBeesStudentsDialog(std::vector<emo_stats::LowBeesStudent> students,
                                             QWidget* parent)
    : QDialog(parent), m_students(std::move(students)) {
    setObjectName(QStringLiteral("lowBeesDialog"));
    setWindowTitle(QStringLiteral("Students with Low BEES Scores"));
    // Within the window, so that Export and Close stay reachable in a small one.
    const QSize room = parent ? parent->window()->size() - QSize(32, 32) : QSize(720, 640);
    // A parent window of 1000 by 600 leaves 968 by 568, which gives a dialog of 720 by 568.
    // Without a parent it opens at 720 by 640.
    resize(std::clamp(room.width(), 320, 720), std::clamp(room.height(), 300, 640));
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(ui::theme::makeText(QStringLiteral("Students with Low BEES Scores"),
                                          ui::theme::TextRole::DialogTitle));
    // The two follow-up lists answer different questions: each says which, and leads to
    // the other.
    auto* about = new QLabel(QString::fromUtf8(kAboutText));
    about->setObjectName(QStringLiteral("lowBeesAbout"));
    about->setWordWrap(true);
    about->setTextFormat(Qt::PlainText);
    layout->addWidget(about);
    auto* other = ui::theme::makeButton(QStringLiteral("Changes Since Last Survey"),
                                        ui::theme::ButtonKind::Text);
    other->setObjectName(QStringLiteral("openChangesList"));
    // Closing comes first, so the receiver acts with this modal dialog out of the way. The name
    // close means the member function here; the button of that name is declared further down.
    connect(other, &QPushButton::clicked, this, [this] {
        close();
        emit changesListRequested();
    });
    layout->addWidget(other, 0, Qt::AlignLeft);

    auto* sortRow = new QHBoxLayout;
    QLabel* sortLabel =
        ui::theme::makeText(QStringLiteral("Sort: "), ui::theme::TextRole::FieldLabel);
    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("sortSelector"));
    m_sort->setAccessibleName(QStringLiteral("Sort"));
    m_sort->addItems(emo_stats::sortChoiceTexts());
    // Works because the entries stand in enum order. It runs before the signal is connected, so
    // the first fill is the explicit showSorted() below.
    m_sort->setCurrentIndex(static_cast<int>(emo_stats::kInitialSort));
    sortLabel->setBuddy(m_sort);
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(m_sort, 1);
    layout->addLayout(sortRow);

    // Creates m_model, which showSorted() fills, so it has to come before that call.
    layout->addWidget(buildList(), 1);
    connect(m_sort, &QComboBox::currentIndexChanged, this, &LowBeesStudentsDialog::showSorted);
    showSorted();

    auto* exportList = ui::theme::makeButton(QStringLiteral("Export to CSV"));
    exportList->setObjectName(QStringLiteral("exportLowBees"));
    connect(exportList, &QPushButton::clicked, this, &LowBeesStudentsDialog::exportRequested);
    layout->addWidget(exportList);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = ui::theme::makeButton(QStringLiteral("Close"), ui::theme::ButtonKind::Text);
    close->setObjectName(QStringLiteral("closeLowBees"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    actions->addWidget(close);
    layout->addLayout(actions);

    setModal(true);
}

QTableView* LowBeesStudentsDialog::buildList() {
    m_model = new QStandardItemModel(0, kColumnCount, this);
    m_list = new QTableView;
    m_list->setObjectName(QStringLiteral("lowBeesList"));
    m_list->setAccessibleName(QStringLiteral("Students with low BEES scores"));
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, hence the list as its parent.
    m_list->setItemDelegate(new LowBeesDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    // Without tracking, entered() would fire only while a mouse button is held, and the cursor
    // would not follow the pointer.
    m_list->setMouseTracking(true);
    // One Tab stop: the arrow keys walk the cells, Tab goes on to Export and Close.
    m_list->setTabKeyNavigation(false);
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // A resize mode for a single column needs that column to exist, so the model with its three
    // columns is set first. The student takes the width that the shortcuts leave.
    m_list->horizontalHeader()->setSectionResizeMode(kStudentColumn, QHeaderView::Stretch);
    m_list->horizontalHeader()->setSectionResizeMode(kAveragedColumn,
                                                     QHeaderView::ResizeToContents);
    m_list->horizontalHeader()->setSectionResizeMode(kMonitoringColumn,
                                                     QHeaderView::ResizeToContents);

    connect(m_list, &QAbstractItemView::clicked, this, &LowBeesStudentsDialog::activate);
    // From the keyboard: Return, Enter or Space on a focused shortcut.
    m_list->installEventFilter(
        new KeyActivation(m_list, [this] { activate(m_list->currentIndex()); }));
    connect(m_list, &QAbstractItemView::entered, m_list, [list = m_list](const QModelIndex& i) {
        list->viewport()->setCursor(i.column() == kStudentColumn ? Qt::ArrowCursor
                                                                 : Qt::PointingHandCursor);
    });
    return m_list;
}

// A selector without a choice reports -1, which is raised to 0 and so sorts by ascending year.
void LowBeesStudentsDialog::showSorted() {
    // Removes the rows but keeps the columns; clear() would drop those too, and with them the
    // resize modes set in buildList().
    m_model->removeRows(0, m_model->rowCount());
    // A fresh sorted copy every time; the loaded list keeps its order.
    const auto sorted = emo_stats::sortedLowBees(
        m_students, static_cast<emo_stats::LowBeesSort>(std::max(m_sort->currentIndex(), 0)));
    for (const emo_stats::LowBeesStudent& student : sorted) {
        const QString text = emo_stats::lowBeesEntryText(student);
        auto* entry = new QStandardItem(text);
        // The cell may cut the text short, so the tooltip has it in full. The trimmed name is
        // stored beside it, because the signals need it without the year group and in its own word
        // order.
        entry->setData(text, Qt::ToolTipRole);
        entry->setData(student.name.trimmed(), Qt::UserRole);
        auto* averaged = new QStandardItem(QStringLiteral("Averaged"));
        // The shortcuts read the same in every row, so a screen reader is told which student this
        // one belongs to.
        averaged->setData(QStringLiteral("Averaged: ") + text, Qt::AccessibleTextRole);
        auto* monitoring = new QStandardItem(QStringLiteral("Monitoring"));
        monitoring->setData(QStringLiteral("Monitoring: ") + text, Qt::AccessibleTextRole);
        m_model->appendRow({entry, averaged, monitoring});
    }
}

void LowBeesStudentsDialog::activate(const QModelIndex& index) {
    // The key filter passes the current index, which is invalid when no cell is current, for
    // instance in an empty list.
    if (!index.isValid() || index.column() == kStudentColumn) return;
    // Name and column are read before close(), so nothing after it depends on the index or the
    // model.
    const QString name = index.siblingAtColumn(kStudentColumn).data(Qt::UserRole).toString();
    const bool averaged = index.column() == kAveragedColumn;
    close();
    if (averaged)
        emit averagedChartRequested(name);
    else
        emit monitoringChartsRequested(name);
}
