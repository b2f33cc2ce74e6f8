/*
 * Shows a banner on a page whose dataset is out of date or was never built, with a button that
 * builds it. refresh() derives the visibility and the wording from DatasetState and from
 * m_running, and runs again at each change signal. rebuild() starts one or two operations, whose
 * result comes back through rebuildDone(). That either replaces the page with a fresh one or
 * refreshes the bar.
 */
#include "screens/dataset_stale_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "datasets/data_by_name.h"
#include "datasets/data_by_name_aggregated.h"
#include "operations/reporter.h"
#include "ui/page.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

DatasetStaleBar* DatasetStaleBar::addTo(ui::Page* page, Dataset dataset, Reopen reopen) {
    auto* bar = new DatasetStaleBar(page, dataset, std::move(reopen));
    page->addBanner(bar);
    return bar;
}

DatasetStaleBar::DatasetStaleBar(ui::Page* page, Dataset dataset, Reopen reopen)
    : QFrame(page), m_page(page), m_dataset(dataset), m_reopen(std::move(reopen)) {
    setObjectName(QStringLiteral("DatasetStaleBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    layout->setSpacing(16);
    m_label = new QLabel;
    m_label->setObjectName(QStringLiteral("DatasetStaleText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    layout->addWidget(m_label, 1);
    m_button = ui::theme::makeButton(QStringLiteral("Rebuild"), ui::theme::ButtonKind::Text);
    m_button->setObjectName(QStringLiteral("DatasetRebuild"));
    layout->addWidget(m_button, 0, Qt::AlignVCenter);
    connect(m_button, &QPushButton::clicked, this, &DatasetStaleBar::rebuild);
    connect(&DatasetState::instance(), &DatasetState::changed, this, &DatasetStaleBar::refresh);
    // Sets the first text and visibility; without it the bar would stay unset until the first
    // change signal.
    refresh();
}

QString DatasetStaleBar::text() const { return m_label->text(); }

void DatasetStaleBar::refresh() {
    const bool outOfDate = DatasetState::instance().isOutOfDate(m_dataset);
    // Stays visible during a run even if the dataset stops being out of date before the operation
    // has reported back.
    setVisible(m_running || outOfDate);
    // Frozen while a run is under way: the dataset may count as built before the run ends, and the
    // button would then switch from "Creating" to "Rebuilding".
    if (!m_running) m_neverBuilt = outOfDate && !isDatasetBuilt(m_dataset);
    const bool averaged = m_dataset == Dataset::Averaged;
    // "Out of date" would send the user looking for a build that never happened.
    if (m_neverBuilt) {
        m_label->setText(averaged ? QStringLiteral("The averaged data is not built yet.")
                                  : QStringLiteral("The year-group data is not built yet."));
    } else if (DatasetState::instance().answersDeletedSince(m_dataset)) {
        m_label->setText(averaged ? QStringLiteral("The averaged data is out of date: answers were "
                                                   "deleted after it was built.")
                                  : QStringLiteral("The year-group data is out of date: answers "
                                                   "were deleted after it was built."));
    } else {
        m_label->setText(averaged ? QStringLiteral("The averaged data is out of date: survey data "
                                                   "was imported or cleared after it was built.")
                                  : QStringLiteral("The year-group data is out of date: survey "
                                                   "data was imported or cleared after it was "
                                                   "built."));
    }
    m_button->setEnabled(!m_running);
    if (m_running)
        m_button->setText(m_neverBuilt ? QStringLiteral("Creating\u2026")
                                       : QStringLiteral("Rebuilding\u2026"));
    else if (m_neverBuilt)
        m_button->setText(averaged ? QStringLiteral("Create Averaged Data (by Name)")
                                   : QStringLiteral("Create Aggregated Data (by year & sex)"));
    else
        m_button->setText(QStringLiteral("Rebuild"));
    // A screen reader says what the button now reads.
    m_button->setAccessibleName(m_button->text());
}

void DatasetStaleBar::rebuild() {
    if (m_running) return;
    // Set before refresh(), which disables the button on the strength of it, and kept until
    // rebuildDone(), so a two-step rebuild counts as one run.
    m_running = true;
    refresh();
    // The operation can finish after the screen was closed; the result is then dropped.
    const QPointer<DatasetStaleBar> self(this);
    auto done = [self](bool ok) {
        if (self) self->rebuildDone(ok);
    };
    if (m_dataset == Dataset::Averaged) {
        createAveragedDataByName(m_page, done);
        return;
    }
    // With up-to-date averages one step is enough.
    if (!DatasetState::instance().isOutOfDate(Dataset::Averaged)) {
        createAggregatedDataByName(m_page, done);
        return;
    }
    // The year groups are made from the averaged data: that comes first.
    const QPointer<ui::Page> page(m_page);
    // The second step starts only from the first one's callback, when the averages are ready. If
    // they failed or the page is gone, done(false) ends the run without touching the year groups.
    createAveragedDataByName(m_page, [page, done](bool ok) {
        if (!ok || !page) {
            done(false);
            return;
        }
        createAggregatedDataByName(page, done);
    });
}

void DatasetStaleBar::rebuildDone(bool ok) {
    // Cleared first, so that the refresh() below enables the button again, also after a failure.
    m_running = false;
    ui::PageStack* stack = m_page->stack();
    // Only a page still on top is replaced: with another page above it, pop() would take that one
    // away. Without a reopen function the page stays as it is.
    if (ok && m_reopen && stack && stack->top() == m_page) {
        // The screen read its dataset when it opened: a fresh one shows the new data.
        ui::Page* fresh = m_reopen();
        // Popping before pushing puts the fresh page in the old one's place, so going back does
        // not lead to the outdated screen.
        stack->pop();
        stack->push(fresh);
        // The aggregation's own message may have been meant for the screen just replaced.
        if (m_dataset == Dataset::Aggregated)
            report(QPointer<QWidget>(fresh), QStringLiteral("Year-group data rebuilt"));
        return;
    }
    if (ok && m_dataset == Dataset::Aggregated)
        report(QPointer<QWidget>(m_page), QStringLiteral("Year-group data rebuilt"));
    // Reached when the page stays: the bar hides if the dataset is now up to date, and after a
    // failure it offers the button again.
    refresh();
}
