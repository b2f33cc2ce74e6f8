/*
 * Builds a menu screen whose buttons each open one chart screen. The constructor lays the buttons
 * out in a vertically centred column, with two rows holding a pair each, and passes the finished
 * column to the page as its body. Nothing is loaded here: a chart screen is constructed when its
 * button is clicked.
 */
#include "aggregated_data_page.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "chart_aggregated_emo.h"
#include "chart_aggregated_enjoy_school.h"
#include "chart_aggregated_exercise.h"
#include "chart_aggregated_family.h"
#include "chart_aggregated_focus.h"
#include "chart_aggregated_friends.h"
#include "chart_aggregated_sleep.h"
#include "chart_aggregated_students.h"
#include "ui/column.h"
#include "ui/page_stack.h"

namespace {
// Every button opens a new screen of type T on top of this one.
template <typename T>
void addOpener(ui::Page* page, QBoxLayout* into, const char* label) {
    QPushButton* button =
        ui::column::addButton(into, QString::fromUtf8(label), ui::theme::ButtonKind::Hub);
    // The page is the connection's context object, so Qt drops the connection when the page is
    // destroyed and the captured pointer is not used afterwards. Each click constructs a fresh T.
    QObject::connect(button, &QPushButton::clicked, page, [page] { ui::openPage(page, new T); });
}
}  // namespace

AggregatedDataPage::AggregatedDataPage(QWidget* parent)
    : ui::Page(QStringLiteral("Aggregated Data"), parent) {
    namespace col = ui::column;
    col::Column c = col::makeColumn(/*centredVertically=*/true);
    addOpener<ChartAggregatedEmo>(this, c.layout, "Emotional Wellbeing");
    // The target layout decides the placement: buttons given a row sit side by side, those given
    // c.layout take a line of their own.
    QHBoxLayout* first = col::addRow(c.layout);
    addOpener<ChartAggregatedEnjoySchool>(this, first, "School Enjoyment");
    addOpener<ChartAggregatedExercise>(this, first, "Exercise");
    QHBoxLayout* second = col::addRow(c.layout);
    addOpener<ChartAggregatedFocus>(this, second, "Focus");
    addOpener<ChartAggregatedSleep>(this, second, "Sleep");
    addOpener<ChartAggregatedFriends>(this, c.layout, "Getting Along With Friends");
    addOpener<ChartAggregatedStudents>(this, c.layout, "Getting Along With Students");
    addOpener<ChartAggregatedFamily>(this, c.layout, "Getting Along With Family");
    setBody(c.widget);
}
