/*
 * Shows three pies of BEES band counts for each year group and offers the low-band list, CSV
 * exports, a PDF report and a picture of the pies. The constructor starts the load; its result
 * reaches applyStats, which stores it in m_stats and then builds the buttons and pies from it. The
 * exports, the report, the picture and the low-band dialog are later given the same m_stats. A
 * request for the low-band list that comes before the load has finished is kept in a flag and
 * served at the end of applyStats. Screen and picture share buildYearGroup, but each gets its own
 * widgets.
 */
#include "charts/emo_wellbeing_stats.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>

#include "charts/averaged_individual_data_chart_page_by_name.h"
#include "charts/chart_actions.h"
#include "charts/chart_support.h"
#include "charts/low_bees_students_dialog.h"
#include "charts/wellbeing_changes_page.h"
#include "charts/year_group_report.h"
#include "operations/app_store.h"
#include "operations/box_reader.h"
#include "operations/file_exporter.h"
#include "operations/reporter.h"
#include "record/year_group.h"
#include "screens/dataset_stale_bar.h"
#include "screens/my_data_page.h"
#include "ui/chart_legend.h"
#include "ui/chart_view.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

namespace {

constexpr int kPieHeight = 180;
constexpr int kRowGap = 20;
constexpr int kMinStatsHeight = 260;     // one row of pies
constexpr int kPieColumns = 3;           // males, females, other or not stated
constexpr int kPictureBlockWidth = 600;  // a year group's three pies on a picture

}  // namespace

EmoWellbeingStats::EmoWellbeingStats(QWidget* parent)
    : ui::Page(QStringLiteral("Emotional Wellbeing Statistics"), parent) {
    DatasetStaleBar::addTo(this, Dataset::Averaged, [] { return new EmoWellbeingStats; });
    loadData();
}

QDialog* EmoWellbeingStats::lowBeesDialog() const {
    // The dialog is looked up by object name among this page's children instead of being kept in a
    // member, so no pointer is left dangling once the closed dialog deletes itself.
    return findChild<QDialog*>(QStringLiteral("lowBeesDialog"));
}

void EmoWellbeingStats::loadData() {
    // computeEmoStats turns the box's content into the statistics, and the callback hands them to
    // applyStats by move. Until that has run, m_stats is empty and m_loaded is false.
    loadFromBox<emo_stats::EmoStats>(
        this, boxes::kAveragedDataName, std::nullopt, &emo_stats::computeEmoStats,
        [this](emo_stats::EmoStats stats) { applyStats(std::move(stats)); });
}

void EmoWellbeingStats::showLowBeesStudentsWhenLoaded() {
    if (m_loaded)
        showLowBeesStudents();
    else
        m_showLowBeesOnLoad = true;
}

void EmoWellbeingStats::applyStats(emo_stats::EmoStats stats) {
    // The statistics must be stored before anything is built, because buildStats and the test for
    // year groups below read m_stats.
    m_stats = std::move(stats);
    m_loaded = true;

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* showLow = ui::theme::makeButton(QStringLiteral("Show Students with Low BEES Scores"));
    showLow->setObjectName(QStringLiteral("showLowBees"));
    connect(showLow, &QPushButton::clicked, this, &EmoWellbeingStats::showLowBeesStudents);
    auto* exportStats = ui::theme::makeButton(QStringLiteral("Export to CSV"));
    exportStats->setObjectName(QStringLiteral("exportStats"));
    connect(exportStats, &QPushButton::clicked, this, &EmoWellbeingStats::exportDataToCsv);
    auto* saveReport = ui::theme::makeButton(QStringLiteral("Save Report as PDF"));
    saveReport->setObjectName(QStringLiteral("saveStatsReport"));
    connect(saveReport, &QPushButton::clicked, this,
            [this] { year_group_report::saveReportAsPdf(this, m_stats); });
    column->addWidget(showLow);
    column->addWidget(exportStats);
    column->addWidget(saveReport);
    QWidget* statsArea = buildStats();
    // Without year groups the pies' area holds only the text for an empty dataset, so there is
    // nothing to save or copy and the actions are left out.
    if (!m_stats.yearGroups.empty()) {
        column->addWidget(
            chart_actions::makeActions(
                this,
                [this] {
                    chart_actions::Picture picture{title(), QStringLiteral("All year groups"), {}};
                    // The layout stays owned by m_picture; the picture only borrows the pointer,
                    // which is valid until buildPicture runs again or this page is destroyed.
                    picture.content = buildPicture();
                    const QString range =
                        chart_actions::dateRangeText(m_stats.firstResponse, m_stats.lastResponse);
                    if (!range.isEmpty())
                        picture.notes << QStringLiteral("Responses from ") + range;
                    for (const emo_stats::BandLook& band : emo_stats::bandLooks())
                        picture.legend.emplace_back(QString::fromLatin1(band.name),
                                                    QColor::fromRgba(band.color));
                    picture.table = emo_stats::bandTable(m_stats);
                    return picture;
                }),
            0, Qt::AlignRight);
    }
    column->addWidget(statsArea, 1);
    // In a small window the whole body scrolls (the buttons' large type sets its width);
    // otherwise only the pies do, below buttons that stay in place.
    setBody(body, true);
    setLoading(false);
    if (m_showLowBeesOnLoad) {
        // The flag is cleared first so that the request is served once. This comes last in the
        // method, when the page already has its body and is no longer marked as loading.
        m_showLowBeesOnLoad = false;
        showLowBeesStudents();
    }
}

// Fills a scroll area from top to bottom using a running row number: either the text for an empty
// dataset, or the band legend followed by one block for each year group in display order. Each
// entry spans all the pie columns.
QWidget* EmoWellbeingStats::buildStats() {
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("stats"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setMinimumHeight(kMinStatsHeight);
    auto* content = new QWidget;
    auto* grid = new QGridLayout(content);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    for (int c = 0; c < kPieColumns; ++c) grid->setColumnStretch(c, 1);
    int row = 0;
    if (m_stats.yearGroups.empty()) {
        auto* empty = new QLabel(emptyDatasetText(Dataset::Averaged));
        empty->setObjectName(QStringLiteral("EmptyText"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setMargin(24);
        grid->addWidget(empty, row++, 0, 1, kPieColumns);
    }
    if (!m_stats.yearGroups.empty()) {
        auto* legend = new ui::ChartLegend;
        legend->setObjectName(QStringLiteral("bandLegend"));
        for (const emo_stats::BandLook& band : emo_stats::bandLooks())
            legend->addItem(QString::fromLatin1(band.name), QColor::fromRgba(band.color));
        grid->addWidget(legend, row++, 0, 1, kPieColumns);
    }
    for (const emo_stats::YearGroupCounts& y : emo_stats::yearGroupsInDisplayOrder(m_stats)) {
        QWidget* block = buildYearGroup(y, false);
        grid->addWidget(block, row, 0, 1, kPieColumns);
        ++row;
    }
    // The row after the last block takes all the spare height; otherwise a tall window would
    // spread the blocks apart.
    grid->setRowStretch(row, 1);
    area->setWidget(content);
    // The viewport's background shows through; a saved picture stays on white paper.
    content->setAutoFillBackground(false);
    m_statsContent = content;
    return area;
}

// Builds a heading row above a row of three pies. On the screen the block brings its own gap at
// the top; on a picture the surrounding grid spaces the blocks, so the margin is dropped to avoid
// a double gap.
QWidget* EmoWellbeingStats::buildYearGroup(const emo_stats::YearGroupCounts& y, bool picture) {
    auto* block = new QWidget;
    auto* grid = new QGridLayout(block);
    grid->setContentsMargins(0, picture ? 0 : kRowGap, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    for (int c = 0; c < kPieColumns; ++c) grid->setColumnStretch(c, 1);
    const QString year = year_group::title(y.yearGroup);
    // The sum of all bands over the three pies is compared with the year group's full number. With
    // 30 students and 27 in the pies, the heading ends in "(3 without a BEES band)"; when both
    // agree, nothing is added.
    int inPies = 0;
    for (std::size_t band = 0; band < y.male.size(); ++band)
        inPies += y.male[band] + y.female[band] + y.other[band];
    // Everyone in the year group counts, also those without a BEES band to show.
    QString headingText = year + QStringLiteral(" \u00B7 ") + emo_stats::studentCount(y.students);
    if (y.students > inPies)
        headingText += QStringLiteral(" (%1 without a BEES band)").arg(y.students - inPies);
    // Plain text: the year group comes from imported data.
    QLabel* heading = ui::theme::makeText(headingText, ui::theme::TextRole::SectionTitle);
    heading->setObjectName(QStringLiteral("yearTitle"));
    grid->addWidget(heading, 0, 0, 1, kPieColumns, Qt::AlignBottom);
    grid->addWidget(buildPieChart(year, QStringLiteral("Males"), y.male), 1, 0, Qt::AlignTop);
    grid->addWidget(buildPieChart(year, QStringLiteral("Females"), y.female), 1, 1, Qt::AlignTop);
    grid->addWidget(buildPieChart(year, QStringLiteral("Other or not stated"), y.other), 1, 2,
                    Qt::AlignTop);
    return block;
}

QWidget* EmoWellbeingStats::buildPicture() {
    const std::vector<emo_stats::YearGroupCounts> years =
        emo_stats::yearGroupsInDisplayOrder(m_stats);
    // Assigning the new widget deletes the previous picture with all its blocks, so a pointer
    // returned by an earlier call must no longer be used.
    m_picture = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(m_picture.get());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(32);
    grid->setVerticalSpacing(kRowGap);
    std::vector<QWidget*> blocks;
    for (const emo_stats::YearGroupCounts& y : years) blocks.push_back(buildYearGroup(y, true));
    if (blocks.empty()) return m_picture.get();
    // The largest width and the largest height over all blocks are taken as the size of every
    // cell, so the column count below works with one common size.
    QSize block(0, 0);
    for (QWidget* b : blocks) {
        // The style sheet's fonts and margins have to be applied before sizeHint is read, as a
        // widget that was never shown may not have them yet.
        b->ensurePolished();
        block = block.expandedTo(b->sizeHint());
    }
    block.setWidth(std::max(block.width(), kPictureBlockWidth));
    // The fewest columns that keep the page's height within twice its width.
    const int n = static_cast<int>(blocks.size());
    int columns = 1;
    while (columns < n) {
        // Rows are rounded up. With 7 blocks of 600 x 300, one column needs 7 * 320 = 2240, more
        // than 2 * 632 = 1264; two columns need 4 rows, 4 * 320 = 1280, which is within 2 * 2 *
        // 632 = 2528, so the search stops at 2. The loop ends at n columns at the latest. The 20
        // and 32 added here match the grid's spacings and have to change with them.
        const int rows = (n + columns - 1) / columns;
        if (rows * (block.height() + kRowGap) <= 2 * columns * (block.width() + 32)) break;
        ++columns;
    }
    for (int i = 0; i < n; ++i) {
        // A common minimum width keeps the columns equal. Blocks fill row by row: with 2 columns,
        // block 3 goes to row 1, column 1.
        blocks[static_cast<std::size_t>(i)]->setMinimumWidth(block.width());
        grid->addWidget(blocks[static_cast<std::size_t>(i)], i / columns, i % columns,
                        Qt::AlignTop);
    }
    m_picture->ensurePolished();
    // A widget that is never shown gets no layout pass by itself. The first activate settles the
    // size hints, and the second places the children in the size just set.
    grid->activate();
    m_picture->resize(m_picture->sizeHint());
    grid->activate();
    return m_picture.get();
}

QWidget* EmoWellbeingStats::buildPieChart(const QString& year, const QString& sex,
                                          const emo_stats::Bands& counts) {
    // Only students with a band are counted here, so this number can be lower than the one in the
    // year group's heading.
    const int students = counts[0] + counts[1] + counts[2];
    auto* titleLabel = new QLabel(
        students == 0 ? sex : sex + QStringLiteral(" \u00B7 ") + emo_stats::studentCount(students));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setObjectName(QStringLiteral("pieTitle"));
    // The pie's own title names only the sex, so the accessible name adds the year group to tell
    // the pies of different years apart.
    const QString spoken = year + u' ' + sex;
    // With no students there are no sections to draw and no shares to compute, so a plain cell
    // says so in words and the column stays filled.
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
    ui::theme::setTextRole(titleLabel, ui::theme::TextRole::CardTitle);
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

void EmoWellbeingStats::showLowBeesStudents() {
    // At most one list is open at a time: a second request brings the existing dialog forward and
    // keeps its state.
    if (QDialog* open = lowBeesDialog()) {
        open->raise();
        return;
    }
    auto* dialog = new LowBeesStudentsDialog(m_stats.lowBees, this);
    // Closing the dialog also deletes it, after which lowBeesDialog finds nothing and the next
    // request builds a new one.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The student's screen opens on top of this one.
    connect(dialog, &LowBeesStudentsDialog::averagedChartRequested, this,
            [this](const QString& name) {
                ui::openPage(this, new AveragedIndividualDataChartPageByName(name));
            });
    connect(dialog, &LowBeesStudentsDialog::monitoringChartsRequested, this,
            [this](const QString& name) { ui::openPage(this, new MyDataPage(name)); });
    connect(dialog, &LowBeesStudentsDialog::exportRequested, this,
            &EmoWellbeingStats::exportLowBeesStudentsToCsv);
    connect(dialog, &LowBeesStudentsDialog::changesListRequested, this,
            [this] { ui::openPage(this, new WellbeingChangesPage); });
    // open() shows the dialog modal to its window and returns at once, so the user's choices
    // arrive later through the connections made above.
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
    // The text is built anew from m_stats on each export; the builder passed in decides which of
    // the two lists it holds.
    FileExporter::saveAndReport(this, build(m_stats), QString::fromLatin1(fileName), doneMessage,
                                QStringLiteral("Export failed: "));
}
