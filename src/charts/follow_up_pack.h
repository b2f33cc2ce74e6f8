#pragma once
// "Save Reports for This List" of "Changes Since Last Survey": one PDF for a pastoral
// meeting, a cover page (the date, the filters, the students listed with their previous and
// latest scores and why each is listed) and then each student's report from a new page,
// saved as "Wellbeing follow-up 2024-06-24.pdf" (an ISO date: one reading in every locale,
// and no slash in a file name).
//
// make() is pure apart from the shared progress: it runs on a snapshot off the UI thread
// and touches no widget.

#include <QByteArray>
#include <QDate>
#include <QFont>
#include <QString>
#include <QStringList>
#include <atomic>
#include <span>
#include <vector>

#include "charts/report_pages.h"
#include "datasets/student_rows.h"
#include "datasets/wellbeing_changes.h"
#include "store/value.h"

namespace follow_up_pack {

// What the screen shows when the pack is asked for, copied so that the work owns it.
struct Request {
    std::vector<wellbeing_changes::StudentChange> students;  // as listed, in list order
    wellbeing_changes::Criteria criteria;
    QString yearGroup;  // the filter's text: "All year groups", "Year 9"
    QString search;     // as typed; empty for none
    QDate madeOn;
    QFont font;
};

// Shared by the screen (UI thread) and the work: how far it got, and whether to stop.
struct Progress {
    std::atomic<int> done{0};
    std::atomic<bool> cancelled{false};
};

// The steps make() counts in Progress::done: each student's report is built (one step),
// then each part (the cover, each report) is painted (several).
int steps(const Request& request);

// "Wellbeing follow-up 2024-06-24".
QString fileBaseName(QDate madeOn);

// The rows of each listed student, in list order (empty for one no longer stored): the one
// place where a listed student is matched to their rows.
std::vector<std::span<const SurveyResponse* const>> rowsOfListed(
    const student_rows::StudentRows& all,
    std::span<const wellbeing_changes::StudentChange> students);

// The cover's lines above the list: the date, the filters and the count.
QStringList coverLines(const Request& request);
std::vector<report_pages::Block> coverBlocks(const Request& request);

// The pack as PDF bytes; empty once `progress` is cancelled.
QByteArray make(const std::vector<store::Value>& values, const Request& request,
                Progress& progress);

}  // namespace follow_up_pack
