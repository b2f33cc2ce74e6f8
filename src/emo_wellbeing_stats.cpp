/*
 * Shows the statistics page: pies per year group and sex, a dialog that lists the low-band
 * students, and two CSV exports. The constructor starts the load, computeEmoStats turns the
 * records into statistics, and applyStats stores them in m_stats before it builds the page body.
 * The pies, the dialog and both exports read m_stats, and the buttons that lead to them are
 * created in applyStats, after the data is there. A shortcut in the dialog's list closes the
 * dialog and opens that student's page.
 */
#include "emo_wellbeing_stats.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "app_store.h"
#include "averaged_individual_data_chart_page_by_name.h"
#include "box_reader.h"
#include "chart_actions.h"
#include "chart_support.h"
#include "dataset_stale_bar.h"
#include "file_exporter.h"
#include "my_data_page.h"
#include "reporter.h"
#include "ui/chart_legend.h"
#include "ui/chart_view.h"
#include "ui/page_stack.h"
#include "ui/theme.h"
#include "year_group.h"

namespace {

// Fixed for each pie, so the cards of a row line up whatever their counts.
constexpr int kPieHeight = 180;
// Extra space above each year heading, added to the heading's own height in buildStats.
constexpr int kRowGap = 20;
constexpr int kMinStatsHeight = 260;  // one row of pies

// Calls `activate` when Return, Enter or Space is pressed in the watched widget.
class KeyActivation : public QObject {
public:
    // The parent only owns the filter; it sees no events until installEventFilter is called on the
    // watched widget.
    KeyActivation(QObject* parent, std::function<void()> activate)
        : QObject(parent), m_activate(std::move(activate)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                m_activate();
                // Consumes the key, so the watched widget does not act on it as well. This also
                // holds when `activate` decides to do nothing.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_activate;
};

// The low-band list's columns: the student, then the two shortcuts.
enum LowBeesColumn { kStudentColumn, kAveragedColumn, kMonitoringColumn, kColumnCount };

// Draws the list's rows: the student elided to fit, each shortcut as a text button (link
// colour, semi-bold), a thin divider under every row but the last.
class LowBeesDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Paints the whole cell without calling the base class, so whatever should be visible, the
    // keyboard focus included, has to be drawn here.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        // Fills the copy with the index's own data; opt.text is empty until this has run.
        initStyleOption(&opt, index);
        painter->save();
        // The list has no selection, so this pale link colour is what shows the keyboard user
        // which cell is current.
        if (opt.state & QStyle::State_HasFocus) {
            painter->fillRect(opt.rect, opt.palette.color(QPalette::Link).lighter(190));
        }
        // The 12 pixels on each side are the 24 that sizeHint adds to the width; change the two
        // together.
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
        // With five rows, row 3 gets a line (4 < 5) and row 4 does not (5 < 5 is false).
        if (index.row() + 1 < index.model()->rowCount()) {
            painter->setPen(QPen(opt.palette.color(QPalette::Mid), 1));
            painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // At least 48 pixels high, the same as the row height the dialog sets. The width matters
        // for the two shortcut columns, which are sized to their contents.
        return {s.width() + 24, std::max(s.height(), 48)};
    }
};

}  // namespace

// The bar is given a factory that builds a new page of this kind, so this class must stay
// constructible without arguments. The body does not exist yet when the constructor returns from
// here; applyStats builds it.
EmoWellbeingStats::EmoWellbeingStats(QWidget* parent)
    : ui::Page(QStringLiteral("Emotional Wellbeing Statistics"), parent) {
    DatasetStaleBar::addTo(this, Dataset::Averaged, [] { return new EmoWellbeingStats; });
    loadData();
}

// Finds the dialog by its object name among this page's descendants, null when there is none. The
// name must match the one set in showLowBeesStudents.
QDialog* EmoWellbeingStats::lowBeesDialog() const {
    return findChild<QDialog*>(QStringLiteral("lowBeesDialog"));
}

// computeEmoStats touches no widget and works from the records alone; only the last callback,
// applyStats, changes the page.
void EmoWellbeingStats::loadData() {
    loadFromBox<emo_stats::EmoStats>(this, boxes::kAveragedDataName, std::nullopt,
                                     &emo_stats::computeEmoStats,
                                     [this](emo_stats::EmoStats stats) { applyStats(std::move(stats)); });
}

void EmoWellbeingStats::applyStats(emo_stats::EmoStats stats) {
    // Stored first, because buildStats and the check for year groups below read m_stats.
    m_stats = std::move(stats);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* showLow = ui::theme::makeButton(QStringLiteral("Show Students with Low BEES Scores"));
    showLow->setObjectName(QStringLiteral("showLowBees"));
    connect(showLow, &QPushButton::clicked, this, &EmoWellbeingStats::showLowBeesStudents);
    auto* exportStats = ui::theme::makeButton(QStringLiteral("Export to CSV"));
    exportStats->setObjectName(QStringLiteral("exportStats"));
    connect(exportStats, &QPushButton::clicked, this, &EmoWellbeingStats::exportDataToCsv);
    column->addWidget(showLow);
    column->addWidget(exportStats);
    // Built before the picture actions though it is placed under them: this call also sets
    // m_statsContent, which the picture uses.
    QWidget* statsArea = buildStats();
    // Without a year group there are no pies to save as a picture, so the actions are left out.
    // The two buttons above stay.
    if (!m_stats.yearGroups.empty()) {
        column->addWidget(chart_actions::makeActions(this,
                                                     [this] {
                                                         chart_actions::Picture picture{
                                                             title(),
                                                             QStringLiteral("All year groups"),
                                                             {}};
                                                         // Read when a picture is asked for, not when the
                                                         // actions are made.
                                                         picture.content = m_statsContent;
                                                         return picture;
                                                     }),
                          0, Qt::AlignRight);
    }
    // The stretch gives the pies all the height the buttons leave over.
    column->addWidget(statsArea, 1);
    // In a small window the whole body scrolls (the buttons' large type sets its width);
    // otherwise only the pies do, below buttons that stay in place.
    setBody(body, true);
    setLoading(false);
}

// Lays everything out in one grid of two equal columns, males left and females right. Each year
// group takes two rows, a heading across both columns and the pies below it; the legend or the
// empty text spans both columns as well.
QWidget* EmoWellbeingStats::buildStats() {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("stats"));
    // Lets the content follow the width of the area, so the two columns share what there is.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setMinimumHeight(kMinStatsHeight);
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // The next free grid row. With one year group the legend takes row 0, the heading row 1 and
    // the pies row 2, which leaves row 3 for the stretch at the end.
    int row = 0;
    if (m_stats.yearGroups.empty()) {
        auto* empty = new QLabel(emptyDatasetText(Dataset::Averaged));
        empty->setObjectName(QStringLiteral("EmptyText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMargin(24);
        grid->addWidget(empty, row++, 0, 1, 2);
    }
    if (!m_stats.yearGroups.empty()) {
        auto* legend = new ui::ChartLegend;
        legend->setObjectName(QStringLiteral("bandLegend"));
        for (const emo_stats::BandLook& band : emo_stats::bandLooks())
            legend->addItem(QString::fromLatin1(band.name), QColor::fromRgba(band.color));
        grid->addWidget(legend, row++, 0, 1, 2);
    }
    // The same merged and sorted groups that statsCsv writes, so the screen and the export agree
    // on titles and order.
    for (const emo_stats::YearGroupCounts& y : emo_stats::yearGroupsInDisplayOrder(m_stats)) {
        const QString year = year_group::title(y.yearGroup);
        int students = 0;
        for (std::size_t band = 0; band < y.male.size(); ++band)
            students += y.male[band] + y.female[band];
        auto* heading =
            new QLabel(year + QStringLiteral(" \u00B7 ") + emo_stats::studentCount(students));
        heading->setObjectName(QStringLiteral("yearTitle"));
        heading->setTextFormat(Qt::PlainText);  // the year group comes from imported data
        QFont headingFont = heading->font();
        headingFont.setBold(true);
        headingFont.setPixelSize(18);
        heading->setFont(headingFont);
        grid->addWidget(heading, row, 0, 1, 2, Qt::AlignBottom);
        // The heading sits at the bottom of its row, so the added height becomes a gap above it: a
        // heading 24 pixels high gets a row of at least 44.
        grid->setRowMinimumHeight(row, kRowGap + heading->sizeHint().height());
        ++row;
        grid->addWidget(buildPieChart(year, QStringLiteral("Males"), y.male), row, 0, Qt::AlignTop);
        grid->addWidget(buildPieChart(year, QStringLiteral("Females"), y.female), row, 1,
                        Qt::AlignTop);
        ++row;
    }
    // An empty last row takes the spare height; otherwise the grid would spread it between the
    // year groups.
    grid->setRowStretch(row, 1);
    // setWidget gives the area ownership of the content and switches on its background fill, so
    // the call below that switches the fill off has to come after it.
    area->setWidget(content);
    // The viewport's background shows through; a saved picture stays on white paper.
    content->setAutoFillBackground(false);
    // The whole grid, including rows that are scrolled out of view. The scroll area owns it; this
    // is only a pointer to it.
    m_statsContent = content;
    return area;
}

// One cell of the grid: a framed card with title, pie and counts, or just the title and "Missing
// data" when all three bands are zero. The caller's layout takes ownership of the returned widget.
QWidget* EmoWellbeingStats::buildPieChart(const QString& year, const QString& sex,
                                          const emo_stats::Bands& counts) {
    const int students = counts[0] + counts[1] + counts[2];
    // The count is the sum of the bands: 2, 3 and 5 give a title for ten students. With none the
    // title is the bare sex.
    auto* titleLabel = new QLabel(
        students == 0 ? sex : sex + QStringLiteral(" \u00B7 ") + emo_stats::studentCount(students));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("pieTitle"));
    // The visible title leaves the year to the heading above, so the spoken name repeats it: "Year
    // 9 Males".
    const QString spoken = year + u' ' + sex;
    if (students == 0) {
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        layout->addWidget(titleLabel);
        auto* missing = new QLabel(QStringLiteral("Missing data"));
        layout->addWidget(missing);
        cell->setAccessibleName(spoken + QStringLiteral(": Missing data"));
        return cell;
    }
    QFrame* card = ui::theme::makeGroup();
    auto* layout = new QVBoxLayout(card);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    auto* pie = new ui::ChartView(emo_stats::pieChart(counts));
    pie->setFixedHeight(kPieHeight);
    pie->setAccessibleName(spoken);
    layout->addWidget(pie);
    auto* countsLabel = new QLabel(emo_stats::bandCountsText(counts));
    countsLabel->setObjectName(QStringLiteral("pieCounts"));
    countsLabel->setAlignment(Qt::AlignCenter);
    countsLabel->setWordWrap(true);
    layout->addWidget(countsLabel);
    return card;
}

// Opens the dialog, or raises the one already open. Its contents are built anew each time from
// m_stats.
void EmoWellbeingStats::showLowBeesStudents() {
    if (QDialog* open = lowBeesDialog()) {
        open->raise();
        return;
    }
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("lowBeesDialog"));
    // Closing deletes the dialog and with it the model, the list and the connections that have it
    // as their context.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Students with Low BEES Scores"));
    // Within the window, so that Export and Close stay reachable in a small one.
    const QSize room = window()->size() - QSize(32, 32);
    // Never smaller than 320 by 300 nor larger than 720 by 640. In a window of 800 by 600 the room
    // is 768 by 568, which gives a dialog of 720 by 568.
    dialog->resize(std::clamp(room.width(), 320, 720), std::clamp(room.height(), 300, 640));
    auto* layout = new QVBoxLayout(dialog);

    auto* heading = new QLabel(QStringLiteral("Students with Low BEES Scores"));
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(22);
    heading->setFont(headingFont);
    layout->addWidget(heading);

    auto* sortRow = new QHBoxLayout;
    auto* sortLabel = new QLabel(QStringLiteral("Sort: "));
    QFont semiBold = sortLabel->font();
    semiBold.setWeight(QFont::DemiBold);
    sortLabel->setFont(semiBold);
    auto* selector = new QComboBox;
    selector->setObjectName(QStringLiteral("sortSelector"));
    selector->setAccessibleName(QStringLiteral("Sort"));
    selector->addItems(emo_stats::sortChoiceTexts());
    // The choice index is cast to LowBeesSort and back, so the texts must stand in the order of
    // the enum's values.
    selector->setCurrentIndex(static_cast<int>(emo_stats::kInitialSort));
    sortLabel->setBuddy(selector);
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(selector, 1);
    layout->addLayout(sortRow);

    // Owned by the dialog, as setModel does not take ownership. The columns must exist before the
    // header's resize modes are set for them below.
    auto* model = new QStandardItemModel(0, kColumnCount, dialog);
    auto* list = new QTableView;
    list->setObjectName(QStringLiteral("lowBeesList"));
    list->setAccessibleName(QStringLiteral("Students with low BEES scores"));
    list->setModel(model);
    // The view does not take over its delegate either, hence the list as its parent.
    list->setItemDelegate(new LowBeesDelegate(list));
    // Cells still become current with the arrow keys, which is all the delegate's focus colour and
    // the keyboard shortcut need.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(false);
    list->setWordWrap(false);
    // Without mouse tracking `entered` fires only while a button is held down, and the cursor
    // change below would not follow the mouse.
    list->setMouseTracking(true);
    // One Tab stop: the arrow keys walk the cells, Tab goes on to Export and Close.
    list->setTabKeyNavigation(false);
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(48);
    list->horizontalHeader()->setSectionResizeMode(kStudentColumn, QHeaderView::Stretch);
    list->horizontalHeader()->setSectionResizeMode(kAveragedColumn, QHeaderView::ResizeToContents);
    list->horizontalHeader()->setSectionResizeMode(kMonitoringColumn,
                                                   QHeaderView::ResizeToContents);
    layout->addWidget(list, 1);

    // Guards against the page being gone by the time the dialog has closed; the shortcut then
    // opens nothing.
    const QPointer<EmoWellbeingStats> self(this);
    // A shortcut closes the dialog, then opens the student's screen on top of this one.
    const auto activate = [self, dialog](const QModelIndex& index) {
        // The index is invalid when the keyboard filter fires with no current cell, for example in
        // an empty list.
        if (!index.isValid() || index.column() == kStudentColumn) return;
        // Taken from the student cell of the same row, and before the close, since the model goes
        // away with the dialog. The user role holds the plain name; the cell's text is made for
        // display.
        const QString name = index.siblingAtColumn(kStudentColumn).data(Qt::UserRole).toString();
        const bool averaged = index.column() == kAveragedColumn;
        dialog->close();
        if (!self) return;
        ui::Page* page = averaged
                             ? static_cast<ui::Page*>(new AveragedIndividualDataChartPageByName(name))
                             : static_cast<ui::Page*>(new MyDataPage(name));
        ui::openPage(self, page);
    };
    connect(list, &QAbstractItemView::clicked, dialog, activate);
    // From the keyboard: Return, Enter or Space on a focused shortcut.
    list->installEventFilter(new KeyActivation(list, [list, activate] {
        activate(list->currentIndex());
    }));
    connect(list, &QAbstractItemView::entered, list, [list](const QModelIndex& index) {
        list->viewport()->setCursor(index.column() == kStudentColumn ? Qt::ArrowCursor
                                                                     : Qt::PointingHandCursor);
    });

    // Every rebuild shows a freshly sorted copy; the loaded list keeps its order.
    const auto rebuild = [this, model](int choice) {
        // removeRows keeps the columns and their resize modes; clear() would drop the columns too.
        model->removeRows(0, model->rowCount());
        // The combo box reports -1 when nothing is chosen; that falls back to the first sort
        // choice.
        const auto sorted = emo_stats::sortedLowBees(
            m_stats.lowBees, static_cast<emo_stats::LowBeesSort>(std::max(choice, 0)));
        for (const emo_stats::LowBeesStudent& student : sorted) {
            const QString text = emo_stats::lowBeesEntryText(student);
            auto* entry = new QStandardItem(text);
            // The full text as a tooltip, because the delegate elides it when the column is
            // narrow.
            entry->setData(text, Qt::ToolTipRole);
            entry->setData(student.name.trimmed(), Qt::UserRole);
            auto* averaged = new QStandardItem(QStringLiteral("Averaged"));
            // Every row shows the same word in this column, so a screen reader is told whose
            // shortcut it is.
            averaged->setData(QStringLiteral("Averaged: ") + text, Qt::AccessibleTextRole);
            auto* monitoring = new QStandardItem(QStringLiteral("Monitoring"));
            monitoring->setData(QStringLiteral("Monitoring: ") + text, Qt::AccessibleTextRole);
            // The items must follow the order of LowBeesColumn. The model takes ownership of them.
            model->appendRow({entry, averaged, monitoring});
        }
    };
    connect(selector, &QComboBox::currentIndexChanged, dialog, rebuild);
    // The first fill is done by hand: the initial choice was set before the signal was connected.
    rebuild(selector->currentIndex());

    auto* exportLow = ui::theme::makeButton(QStringLiteral("Export to CSV"));
    exportLow->setObjectName(QStringLiteral("exportLowBees"));
    // Exports from m_stats, so the file keeps the record order whatever sort is chosen in the
    // dialog.
    connect(exportLow, &QPushButton::clicked, this, &EmoWellbeingStats::exportLowBeesStudentsToCsv);
    layout->addWidget(exportLow);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* close = ui::theme::makeButton(QStringLiteral("Close"), ui::theme::ButtonKind::Text);
    close->setObjectName(QStringLiteral("closeLowBees"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    actions->addWidget(close);
    layout->addLayout(actions);

    dialog->setModal(true);
    // open() returns at once, so the dialog outlives this function; that is why it is on the heap
    // and deletes itself on closing.
    dialog->open();
}

void EmoWellbeingStats::exportDataToCsv() {
    exportCsv(&emo_stats::statsCsv, emo_stats::kStatsFileName,
              QStringLiteral("Exported emotional wellbeing stats."));
}

void EmoWellbeingStats::exportLowBeesStudentsToCsv() {
    exportCsv(&emo_stats::lowBeesCsv, emo_stats::kLowBeesFileName,
              QStringLiteral("Exported low BEES student list."));
}

// The statistics are small and already computed: the text is built on the UI thread.
void EmoWellbeingStats::exportCsv(CsvBuilder build, const char* fileName,
                                  const QString& doneMessage) {
    // Both builders take the complete statistics and return the finished text, which lets the two
    // exports share this one path and differ only in file name and message.
    FileExporter::saveAndReport(this, build(m_stats), QString::fromLatin1(fileName), doneMessage,
                                QStringLiteral("Export failed: "));
}
