/*
 * Builds a menu of buttons, one for each year-group chart page. The constructor does all the work:
 * it fills one centred column from top to bottom in the order of the calls, with two rows of
 * paired buttons, and then makes the column the page's body. No data is read here.
 */
#include "screens/aggregated_data_page.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "charts/chart_aggregated_emo.h"
#include "charts/chart_aggregated_enjoy_school.h"
#include "charts/chart_aggregated_exercise.h"
#include "charts/chart_aggregated_family.h"
#include "charts/chart_aggregated_focus.h"
#include "charts/chart_aggregated_friends.h"
#include "charts/chart_aggregated_sleep.h"
#include "charts/chart_aggregated_students.h"
#include "ui/column.h"

AggregatedDataPage::AggregatedDataPage(QWidget* parent)
    : ui::Page(QStringLiteral("Aggregated Data"), parent) {
    namespace col = ui::column;
    // Shared by all eight openers, so the buttons keep one look.
    constexpr auto kHub = ui::theme::ButtonKind::Hub;
    col::Column c = col::makeColumn(/*centredVertically=*/true);
    col::addOpener<ChartAggregatedEmo>(this, c.layout, QStringLiteral("Emotional Wellbeing"), kHub);
    // The next two openers go into this row's layout; given c.layout instead, they would join the
    // column itself.
    QHBoxLayout* first = col::addRow(c.layout);
    col::addOpener<ChartAggregatedEnjoySchool>(this, first, QStringLiteral("School Enjoyment"),
                                               kHub);
    col::addOpener<ChartAggregatedExercise>(this, first, QStringLiteral("Exercise"), kHub);
    QHBoxLayout* second = col::addRow(c.layout);
    col::addOpener<ChartAggregatedFocus>(this, second, QStringLiteral("Focus"), kHub);
    col::addOpener<ChartAggregatedSleep>(this, second, QStringLiteral("Sleep"), kHub);
    col::addOpener<ChartAggregatedFriends>(this, c.layout,
                                           QStringLiteral("Getting Along With Friends"), kHub);
    col::addOpener<ChartAggregatedStudents>(this, c.layout,
                                            QStringLiteral("Getting Along With Students"), kHub);
    col::addOpener<ChartAggregatedFamily>(this, c.layout,
                                          QStringLiteral("Getting Along With Family"), kHub);
    setBody(c.widget);
}
