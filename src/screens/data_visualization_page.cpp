/*
 * Builds the hub from which the statistics, changes, chart menu and student picker pages are
 * opened. Each button holds a small factory rather than a page, so a target page is constructed
 * when its button is pressed and every press gets a new one.
 */
#include "screens/data_visualization_page.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "charts/emo_wellbeing_stats.h"
#include "charts/wellbeing_changes_page.h"
#include "screens/aggregated_data_page.h"
#include "screens/home_page.h"
#include "screens/select_averaged_name_page.h"
#include "screens/select_name_page.h"
#include "ui/button_grid.h"
#include "ui/column.h"

DataVisualizationPage::DataVisualizationPage(QWidget* parent)
    : ui::Page(QStringLiteral("Data Visualization"), parent) {
    namespace col = ui::column;
    col::Column c = col::makeColumn();
    auto* group = new ui::ButtonGrid;
    c.layout->addWidget(group, 0, Qt::AlignHCenter);
    // Each factory lambda has its own type, hence the auto parameter. It is copied into the
    // connection, since opener itself is gone once the constructor returns.
    const auto opener = [this, group](const QString& text, auto make) {
        QPushButton* button = group->addButton(text);
        connect(button, &QPushButton::clicked, this, [this, make] { ui::openPage(this, make()); });
    };
    opener(QStringLiteral("Emotional Wellbeing Statistics"), [] { return new EmoWellbeingStats; });
    opener(QStringLiteral("Changes Since Last Survey"), [] { return new WellbeingChangesPage; });
    opener(QStringLiteral("Aggregated Data"), [] { return new AggregatedDataPage; });
    opener(QStringLiteral("Averaged Individual Data"), [] { return new SelectAveragedNamePage; });
    opener(QStringLiteral("Individual Data"), [] { return new SelectNamePage; });
    QToolButton* home = col::addHomeIcon(c.layout);
    col::addPicture(c.layout, picturePath());
    setBody(c.widget);

    connect(home, &QToolButton::clicked, this, [this] { returnHome(this); });
}

// Static, so the path can be asked for before a page exists.
QString DataVisualizationPage::picturePath() { return QStringLiteral(":/assets/images/vis.png"); }
