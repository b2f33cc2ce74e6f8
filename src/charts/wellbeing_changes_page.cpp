/*
 * Shows which students need a follow-up and lets the user narrow, open, export or print that list
 * to PDF. The rows are read once in the thread pool; applyLoaded stores the result in m_students
 * and refreshList then derives m_listed (by the criteria) and m_shown (by search and year) from
 * it. Both hold pointers into m_students, so they have to be rebuilt whenever that vector is
 * replaced. A reports run works on its own copy of the shown students and shares just a Progress
 * with the screen: the worker counts in it, a timer reads it, and Cancel or the destructor sets
 * its flag. While m_reports is set, a second run cannot start.
 */
#include "charts/wellbeing_changes_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "charts/emo_wellbeing_stats.h"
#include "charts/follow_up_pack.h"
#include "charts/report_pages.h"
#include "datasets/dataset_state.h"
#include "operations/app_store.h"
#include "operations/box_reader.h"
#include "operations/file_exporter.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "record/year_group.h"
#include "screens/my_data_page.h"
#include "screens/student_picker.h"
#include "ui/card_list.h"
#include "ui/page_stack.h"
#include "ui/search_field.h"
#include "ui/theme.h"

namespace wc = wellbeing_changes;

namespace {

// A fall can be at most 18 points (9 to -9); a run as long as a school's history.
constexpr int kMaxFall = 18;
constexpr int kMaxLowRun = 99;
// How often the bar reads how far the reports got.
constexpr int kReportsPollMs = 50;

// The leading space is part of the word because this is used as a spin box suffix: 1 gives "1
// sitting", 3 gives "3 sittings".
QString sittingsWord(int n) {
    return n == 1 ? QStringLiteral(" sitting") : QStringLiteral(" sittings");
}

}  // namespace

const char* const WellbeingChangesPage::kAboutText =
    "Looks at each student's latest sittings: who fell since the previous one, or is low "
    "at the latest. Students ranked by their average over all sittings: Students with Low "
    "BEES Scores.";

// Builds the widgets from top to bottom, then connects the signals and starts the load last, when
// every widget that applyLoaded and refreshList touch exists. Until the load ends m_loaded is
// false and refreshList returns at once, so typing or changing a criterion early just updates the
// fields.
WellbeingChangesPage::WellbeingChangesPage(QWidget* parent)
    : ui::Page(QStringLiteral("Changes Since Last Survey"), parent) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(8);

    // The two follow-up lists answer different questions: this says which, and leads to the
    // other.
    auto* aboutRow = new QHBoxLayout;
    auto* about = new QLabel(QString::fromUtf8(kAboutText));
    about->setObjectName(QStringLiteral("ChangesAbout"));
    about->setWordWrap(true);
    about->setTextFormat(Qt::PlainText);
    aboutRow->addWidget(about, 1);
    auto* other = ui::theme::makeButton(QStringLiteral("Students with Low BEES Scores"),
                                        ui::theme::ButtonKind::Text);
    other->setObjectName(QStringLiteral("OpenLowBeesList"));
    connect(other, &QPushButton::clicked, this, [this] {
        auto* stats = new EmoWellbeingStats;
        ui::openPage(this, stats);
        stats->showLowBeesStudentsWhenLoaded();
    });
    aboutRow->addWidget(other, 0, Qt::AlignVCenter);
    column->addLayout(aboutRow);

    // The two criteria, each a sentence a head of year reads at a glance.
    auto* criteria = new QGridLayout;
    criteria->setHorizontalSpacing(8);
    m_fall = new QSpinBox;
    m_fall->setObjectName(QStringLiteral("FallSpin"));
    m_fall->setRange(1, kMaxFall);
    // The box clamps a value to its range and valueChanged is not connected yet. A default in
    // m_criteria outside 1 to 18 would therefore show one number here while the list went by
    // another.
    m_fall->setValue(m_criteria.fall);
    m_fall->setSuffix(QStringLiteral(" points"));
    m_fall->setAccessibleName(QStringLiteral("Fell by at least"));
    // The ampersand makes L the shortcut letter, and the buddy set below is what it moves the
    // focus to. The other label uses T, so the two do not clash.
    auto* fallLabel = new QLabel(QStringLiteral("Fell by at &least"));
    fallLabel->setBuddy(m_fall);
    m_lowRun = new QSpinBox;
    m_lowRun->setObjectName(QStringLiteral("LowRunSpin"));
    m_lowRun->setRange(1, kMaxLowRun);
    m_lowRun->setValue(m_criteria.lowRun);
    m_lowRun->setSuffix(sittingsWord(m_criteria.lowRun));
    m_lowRun->setAccessibleName(QStringLiteral("Or low at the last"));
    auto* lowLabel = new QLabel(QStringLiteral("or low (below -1) at the las&t"));
    lowLabel->setBuddy(m_lowRun);
    criteria->addWidget(fallLabel, 0, 0);
    criteria->addWidget(m_fall, 0, 1);
    criteria->addWidget(lowLabel, 0, 2);
    criteria->addWidget(m_lowRun, 0, 3);
    // Column 4 holds nothing and takes all the spare width, which keeps the two sentences together
    // at the left.
    criteria->setColumnStretch(4, 1);
    column->addLayout(criteria);

    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("ChangesSummary"));
    m_summary->setWordWrap(true);
    ui::theme::setTextRole(m_summary, ui::theme::TextRole::CardTitle);
    column->addWidget(m_summary);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(8);
    // The local variable keeps the SearchField type that setResults needs further down; m_search
    // is a plain QLineEdit pointer to the same widget. The link to the results has to wait until
    // m_list is made.
    auto* search = new ui::SearchField(QStringLiteral("Search by name"));
    m_search = search;
    m_search->setObjectName(QStringLiteral("StudentSearch"));
    tools->addWidget(m_search, 2);
    m_year = new QComboBox;
    m_year->setObjectName(QStringLiteral("YearFilter"));
    m_year->setAccessibleName(QStringLiteral("Year group"));
    // Has to stay the first entry: refreshList takes index 0 as no year filter, whatever the text
    // says.
    m_year->addItem(QStringLiteral("All year groups"));
    tools->addWidget(m_year, 1);
    m_export = ui::theme::makeButton(QStringLiteral("Export to CSV"), ui::theme::ButtonKind::Text);
    m_export->setObjectName(QStringLiteral("ExportChanges"));
    tools->addWidget(m_export);
    m_saveReports = ui::theme::makeButton(QStringLiteral("Save Reports for This List"),
                                          ui::theme::ButtonKind::Text);
    m_saveReports->setObjectName(QStringLiteral("SaveReports"));
    // Nothing can be saved before the load; refreshList enables the button once students are
    // shown.
    m_saveReports->setEnabled(false);
    tools->addWidget(m_saveReports);
    column->addLayout(tools);

    m_reportsRow = new QWidget;
    auto* reportsRow = new QHBoxLayout(m_reportsRow);
    reportsRow->setContentsMargins(0, 0, 0, 0);
    reportsRow->setSpacing(8);
    m_reportsText = new QLabel;
    m_reportsBar = new QProgressBar;
    m_reportsBar->setObjectName(QStringLiteral("ReportsProgress"));
    m_reportsBar->setAccessibleName(QStringLiteral("Making the reports"));
    m_reportsBar->setTextVisible(false);
    m_cancelReports = ui::theme::makeButton(QStringLiteral("Cancel"), ui::theme::ButtonKind::Text);
    m_cancelReports->setObjectName(QStringLiteral("CancelReports"));
    reportsRow->addWidget(m_reportsText);
    reportsRow->addWidget(m_reportsBar, 1);
    reportsRow->addWidget(m_cancelReports);
    m_reportsRow->hide();
    column->addWidget(m_reportsRow);
    m_reportsPoll = new QTimer(this);
    m_reportsPoll->setInterval(kReportsPollMs);

    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("ShownCount"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_count);

    m_list = new ui::CardList(nullptr, ui::CardList::Style::Plain);
    m_list->setObjectName(QStringLiteral("ChangesList"));
    m_list->setAccessibleName(QStringLiteral("Students who need a follow-up"));
    m_list->setMouseTracking(true);
    m_list->onOpen([this](int row) { openRow(row); });
    search->setResults(m_list);
    column->addWidget(m_list, 1);
    setBody(body, false);

    connect(m_fall, &QSpinBox::valueChanged, this, [this](int v) {
        m_criteria.fall = v;
        refreshList();
    });
    // The criterion is stored before refreshList reads it. The suffix is renewed too, since going
    // from 1 to 2 changes "sitting" to "sittings".
    connect(m_lowRun, &QSpinBox::valueChanged, this, [this](int v) {
        m_criteria.lowRun = v;
        m_lowRun->setSuffix(sittingsWord(v));
        refreshList();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { refreshList(); });
    // With an empty list there is no row 0; openRow checks the range and does nothing.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { openRow(0); });
    connect(m_year, &QComboBox::currentIndexChanged, this, [this] { refreshList(); });
    connect(m_export, &QPushButton::clicked, this, &WellbeingChangesPage::exportToCsv);
    connect(m_saveReports, &QPushButton::clicked, this, &WellbeingChangesPage::saveReportsForList);
    connect(m_cancelReports, &QPushButton::clicked, this, &WellbeingChangesPage::cancelReports);
    connect(m_reportsPoll, &QTimer::timeout, this, &WellbeingChangesPage::showReportsProgress);

    // Grouping a large school's rows into students and sittings takes long enough to stall
    // the window: it runs on the committed snapshot in the thread pool.
    loadFromBox<std::vector<wc::StudentChange>>(
        this, boxes::kSurveyResponses, surveyResponseType(), &wc::computeChanges,
        [this](std::vector<wc::StudentChange> students) { applyLoaded(std::move(students)); });
}

// The worker's function holds its own reference to the Progress, so the flag stays valid after
// this object is gone. m_reports is null when no run is under way.
WellbeingChangesPage::~WellbeingChangesPage() {
    // The reports of a screen that was left are not wanted any more.
    if (m_reports) m_reports->cancelled.store(true);
}

// Replaces the data and brings everything derived from it back in step. m_searchKeys runs parallel
// to m_students, one key at the same index. The pointers in m_listed and m_shown belong to the old
// vector from the first line on, so nothing may read them before refreshList at the end.
void WellbeingChangesPage::applyLoaded(std::vector<wc::StudentChange> students) {
    m_students = std::move(students);
    m_searchKeys.clear();
    m_searchKeys.reserve(m_students.size());
    for (const wc::StudentChange& s : m_students)
        m_searchKeys.push_back(StudentPickerPage::searchKey(s.name));

    // Every year group with a scored student, in year order; the filter stays on "All".
    std::vector<QString> years;
    for (const wc::StudentChange& s : m_students) {
        // A student without a year group counts as an empty one, so they get an entry in the
        // filter as well. refreshList makes the same substitution when it compares.
        const QString y = s.yearGroup.value_or(QString());
        if (std::find(years.begin(), years.end(), y) == years.end()) years.push_back(y);
    }
    // Sorted by the stored values, before they become titles, because the comparison works on year
    // groups and not on display text.
    std::sort(years.begin(), years.end(),
              [](const QString& a, const QString& b) { return year_group::compare(a, b) < 0; });
    {
        // Keeps currentIndexChanged from running refreshList while the box is half filled; the
        // single call below does it once.
        const QSignalBlocker quiet(m_year);
        for (const QString& y : years) {
            const QString title = year_group::title(y);
            // " 7" and "7" read alike; one entry finds both.
            if (m_year->findText(title) < 0) m_year->addItem(title);
        }
    }
    // Has to come before refreshList, which does nothing while this is false.
    m_loaded = true;
    setLoading(false);
    refreshList();
    m_search->setFocus();
}

// Narrows in two steps: the criteria give m_listed, then search and year give m_shown in the same
// order. Every change of a criterion, the search text or the year comes through here, so m_shown
// matches what the controls say when a row is opened or the list is exported.
void WellbeingChangesPage::refreshList() {
    if (!m_loaded) return;
    m_listed = wc::listed(m_students, m_criteria);
    const QString query = StudentPickerPage::searchKey(m_search->text());
    const bool allYears = m_year->currentIndex() <= 0;
    const QString year = m_year->currentText();
    m_shown.clear();
    for (const wc::StudentChange* s : m_listed) {
        // The distance from the start of m_students is the student's index and so the index of
        // their key: a pointer to the fifth student gives 4. This holds only while wc::listed
        // returns pointers into m_students itself.
        const auto at = static_cast<std::size_t>(s - m_students.data());
        if (!StudentPickerPage::matchesSearch(m_searchKeys[at], query)) continue;
        // Compares titles because the box holds titles: students stored as " 7" and "7" both pass
        // when their shared entry is chosen.
        if (!allYears && year_group::title(s->yearGroup.value_or(QString())) != year) continue;
        m_shown.push_back(s);
    }

    // The summary describes everyone who meets the criteria, so search and year do not change it.
    // The count below covers those two: with 12 listed and 3 left it reads "3 of 12 shown", and it
    // is hidden when nobody is filtered out.
    m_summary->setText(m_students.empty() ? noSurveyDataText() : wc::summaryText(m_listed));
    // A fixed locale, so that 1204 is written 1,204 whatever the system's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    m_count->setText(m_shown.size() == m_listed.size()
                         ? QString()
                         : english.toString(static_cast<qlonglong>(m_shown.size())) +
                               QStringLiteral(" of ") +
                               english.toString(static_cast<qlonglong>(m_listed.size())) +
                               QStringLiteral(" shown"));
    m_count->setVisible(!m_count->text().isEmpty());
    // The check of m_reports keeps the button off when the user types in the search field during a
    // run.
    m_saveReports->setEnabled(!m_shown.empty() && !m_reports);
    m_saveReports->setToolTip(
        m_shown.empty()
            ? QStringLiteral("No student is listed: there are no reports to save.")
            : QStringLiteral("Saves the report of every student listed as one PDF in Downloads."));

    const wc::Criteria criteria = m_criteria;
    // The function turns a row number into an entry of m_shown, so the source is set anew each
    // time m_shown changes. If the two ever disagreed, at() would throw instead of reading past
    // the end. The criteria are captured by value, so the reasons shown are those the list was
    // chosen by.
    m_list->setSource(static_cast<int>(m_shown.size()), 2, [this, criteria](int row) {
        const wc::StudentChange& s = *m_shown.at(static_cast<std::size_t>(row));
        QString where = year_group::title(s.yearGroup.value_or(QString()));
        if (s.sex && !s.sex->trimmed().isEmpty())
            where += QStringLiteral(" \u00B7 ") + s.sex->trimmed();
        QString facts = wc::scoresText(s);
        if (const QString change = wc::changeText(s); !change.isEmpty())
            facts += QStringLiteral(" \u00B7 change ") + change;
        return ui::Card{s.name.isEmpty() ? QStringLiteral("(no name)") : s.name,
                        {where + QStringLiteral(" \u00B7 ") + wc::reasonText(s, criteria), facts}};
    });
}

void WellbeingChangesPage::openRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_shown.size())) return;
    ui::openPage(this, new MyDataPage(m_shown[static_cast<std::size_t>(row)]->student));
}

void WellbeingChangesPage::exportToCsv() {
    FileExporter::saveAndReport(
        this, wc::csvText(m_shown, m_criteria), QString::fromLatin1(wc::kFileName),
        QStringLiteral("Exported the follow-up list."), QStringLiteral("Export failed: "));
}

// Freezes everything the run needs in a request before the job leaves the UI thread: students,
// criteria, filter texts, date and font. The user can go on filtering meanwhile without changing
// the PDF.
void WellbeingChangesPage::saveReportsForList() {
    if (m_reports || m_shown.empty()) return;
    auto request = std::make_shared<follow_up_pack::Request>();
    request->students.reserve(m_shown.size());
    // Copies the students themselves, not the pointers, as m_students belongs to the UI thread and
    // may change or go while the worker runs.
    for (const wc::StudentChange* s : m_shown) request->students.push_back(*s);
    request->criteria = m_criteria;
    request->yearGroup = m_year->currentText();
    request->search = m_search->text();
    request->madeOn = QDate::currentDate();
    request->font = QGuiApplication::font();
    const auto count = static_cast<qlonglong>(request->students.size());

    // The callbacks below capture this run's own Progress and not m_reports. If the user cancels
    // and starts again, the first job still finds its own flag set when it ends and leaves the
    // second run's bar alone.
    auto progress = std::make_shared<follow_up_pack::Progress>();
    m_reports = progress;
    // The range is the number of steps for this request, which the worker's done counter is read
    // against; the value is reset because the bar still shows the previous run.
    m_reportsBar->setRange(0, follow_up_pack::steps(*request));
    m_reportsBar->setValue(0);
    m_reportsText->setText(
        count == 1 ? QStringLiteral("Making the report of 1 student\u2026")
                   : QStringLiteral("Making the reports of %L1 students\u2026").arg(count));
    m_reportsRow->show();
    m_saveReports->setEnabled(false);
    m_reportsPoll->start();

    const QPointer<QWidget> context(this);
    const QString baseName = follow_up_pack::fileBaseName(request->madeOn);
    // Worded now from the frozen count, so the message gives the number of students in the request
    // even if the list has changed since.
    const QString saved =
        count == 1 ? QStringLiteral("Saved the report of 1 student as PDF.")
                   : QStringLiteral("Saved the reports of %L1 students as PDF.").arg(count);
    // The grouping, the reports and the pages run on the snapshot in the thread pool; the
    // bar reads how far they got.
    ops::runner().read<QByteArray>(
        this, boxes::kSurveyResponses, surveyResponseType(),
        [request, progress](const std::vector<store::Value>& values) {
            // Runs on a pool thread and so uses only the snapshot, the request and the Progress,
            // never the page.
            return follow_up_pack::make(values, *request, *progress);
        },
        [this, context, progress, baseName, saved](QByteArray bytes) {
            // Ended by Cancel already, or the screen was left and waits to be deleted.
            if (progress->cancelled.load() || !stillShown(this)) return;
            reportsEnded();
            if (bytes.isEmpty()) {
                report(context, QStringLiteral("Could not make the reports."));
                return;
            }
            report_pages::save(context, baseName, std::move(bytes), saved);
        },
        [this, context, progress](const QString& error) {
            // After Cancel the row is already put away and the user told, so a late error is
            // dropped.
            if (progress->cancelled.load()) return;
            reportsEnded();
            report(context, QStringLiteral("Could not make the reports: ") + error);
        });
}

// Ends the run on the screen at once, without waiting for the worker. The flag is set first
// because reportsEnded drops m_reports; the job's callbacks then see it and discard their result.
void WellbeingChangesPage::cancelReports() {
    if (!m_reports) return;
    m_reports->cancelled.store(true);
    reportsEnded();
    report(this, QStringLiteral("Stopped making the reports; nothing was saved."));
}

void WellbeingChangesPage::showReportsProgress() {
    if (m_reports) m_reportsBar->setValue(m_reports->done.load());
}

// The common end of a run, whether it succeeded, failed or was cancelled. Resetting m_reports is
// what allows the next run to start.
void WellbeingChangesPage::reportsEnded() {
    m_reports.reset();
    m_reportsPoll->stop();
    // The focus stays on the screen's tools, not on a hidden button.
    const bool focused = m_cancelReports->hasFocus();
    m_reportsRow->hide();
    // Enabled before the focus is moved, as a disabled button cannot take it. Whether Cancel had
    // the focus is read before the row is hidden, because hiding takes the focus away.
    m_saveReports->setEnabled(!m_shown.empty());
    if (focused) m_saveReports->setFocus();
}
