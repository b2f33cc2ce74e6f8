/*
 * Builds the menu screen for averaging and aggregating by name. The constructor first lays out two
 * button groups and a home icon, then connects the clicks. Both groups follow the same pattern:
 * create and export call free functions that receive this page, while show opens a new screen
 * through the page stack. The page holds no data of its own.
 */
#include "average_by_name_page.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "data_by_name.h"
#include "data_by_name_aggregated.h"
#include "data_by_name_aggregated_export.h"
#include "home_page.h"
#include "show_aggregated_data_page_by_name.h"
#include "show_averaged_data_page_by_name.h"
#include "ui/column.h"
#include "ui/page_stack.h"

AverageByNamePage::AverageByNamePage(QWidget* parent)
    : ui::Page(QStringLiteral("Average (by Name)"), parent) {
    namespace col = ui::column;
    col::Column c = col::makeColumn();
    // The groups follow the same order, create, export, show, first for averaged data and then for
    // aggregated data.
    QVBoxLayout* averagedGroup = col::addGroup(c.layout);
    QPushButton* createAveraged =
        col::addButton(averagedGroup, QStringLiteral("Create Averaged Data (by Name)"));
    QPushButton* exportAveraged =
        col::addButton(averagedGroup, QStringLiteral("Export Averaged Data (by Name)"));
    QPushButton* showAveraged =
        col::addButton(averagedGroup, QStringLiteral("Show Averaged Data (by name)"));
    QVBoxLayout* aggregatedGroup = col::addGroup(c.layout);
    QPushButton* createAggregated =
        col::addButton(aggregatedGroup, QStringLiteral("Create Aggregated Data (by year & sex)"));
    QPushButton* exportAggregated =
        col::addButton(aggregatedGroup, QStringLiteral("Export Aggregated Data (by year & sex)"));
    QPushButton* showAggregated =
        col::addButton(aggregatedGroup, QStringLiteral("Show Aggregated Data (by year & sex)"));
    QToolButton* home = col::addHomeIcon(c.layout);
    setBody(c.widget);

    // Here and below, this is also the context object, so the connections end with the page and
    // the lambdas cannot run on a destroyed one.
    connect(createAveraged, &QPushButton::clicked, this,
            [this] { createAveragedDataByName(this); });
    connect(exportAveraged, &QPushButton::clicked, this,
            [this] { exportAveragedDataByName(this); });
    // The screen is constructed inside the lambda, so every click gets a new one instead of
    // reusing an earlier instance.
    connect(showAveraged, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new ShowAveragedDataPageByName); });
    connect(createAggregated, &QPushButton::clicked, this,
            [this] { createAggregatedDataByName(this); });
    connect(exportAggregated, &QPushButton::clicked, this,
            [this] { exportAggregatedDataByName(this); });
    connect(showAggregated, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new ShowAggregatedDataPageByName); });
    connect(home, &QToolButton::clicked, this, [this] { returnHome(this); });
}
