/*
 * Builds a menu screen that leads to the statistics, the aggregated data, and the averaged or
 * individual data of one student. It reads no data itself: the constructor lays out the buttons
 * and connects each to the page it opens.
 */
#include "data_visualization_page.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "aggregated_data_page.h"
#include "emo_wellbeing_stats.h"
#include "home_page.h"
#include "select_averaged_name_page.h"
#include "select_name_page.h"
#include "ui/column.h"
#include "ui/page_stack.h"

DataVisualizationPage::DataVisualizationPage(QWidget* parent)
    : ui::Page(QStringLiteral("Data Visualization"), parent) {
    namespace col = ui::column;
    // Filled from top to bottom in the order of the calls below, then handed to setBody() as the
    // page's content.
    col::Column c = col::makeColumn();
    QVBoxLayout* group = col::addGroup(c.layout);
    QPushButton* stats = col::addButton(group, QStringLiteral("Emotional Wellbeing Statistics"));
    QPushButton* aggregated = col::addButton(group, QStringLiteral("Aggregated Data"));
    QPushButton* averaged = col::addButton(group, QStringLiteral("Averaged Individual Data"));
    QPushButton* individual = col::addButton(group, QStringLiteral("Individual Data"));
    QToolButton* home = col::addHomeIcon(c.layout);
    col::addPicture(c.layout, QStringLiteral(":/assets/images/vis.png"));
    setBody(c.widget);

    // Each click makes a new page, so nothing is built before it is asked for and no state is kept
    // here from an earlier visit.
    connect(stats, &QPushButton::clicked, this, [this] {
        ui::openPage(this, new EmoWellbeingStats);
    });
    connect(aggregated, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new AggregatedDataPage); });
    connect(averaged, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new SelectAveragedNamePage); });
    connect(individual, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new SelectNamePage); });
    connect(home, &QToolButton::clicked, this, [this] { returnHome(this); });
}
