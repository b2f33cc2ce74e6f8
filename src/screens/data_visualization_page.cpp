#include "screens/data_visualization_page.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "charts/emo_wellbeing_stats.h"
#include "charts/wellbeing_changes_page.h"
#include "screens/aggregated_data_page.h"
#include "screens/home_page.h"
#include "screens/select_averaged_name_page.h"
#include "screens/select_name_page.h"
#include "ui/column.h"

DataVisualizationPage::DataVisualizationPage(QWidget* parent)
    : ui::Page(QStringLiteral("Data Visualization"), parent) {
    namespace col = ui::column;
    constexpr auto kRaised = ui::theme::ButtonKind::Raised;
    col::Column c = col::makeColumn();
    QVBoxLayout* group = col::addGroup(c.layout);
    col::addOpener<EmoWellbeingStats>(this, group, QStringLiteral("Emotional Wellbeing Statistics"),
                                      kRaised);
    col::addOpener<WellbeingChangesPage>(this, group, QStringLiteral("Changes Since Last Survey"),
                                         kRaised);
    col::addOpener<AggregatedDataPage>(this, group, QStringLiteral("Aggregated Data"), kRaised);
    col::addOpener<SelectAveragedNamePage>(this, group, QStringLiteral("Averaged Individual Data"),
                                           kRaised);
    col::addOpener<SelectNamePage>(this, group, QStringLiteral("Individual Data"), kRaised);
    QToolButton* home = col::addHomeIcon(c.layout);
    col::addPicture(c.layout, picturePath());
    setBody(c.widget);

    connect(home, &QToolButton::clicked, this, [this] { returnHome(this); });
}

QString DataVisualizationPage::picturePath() { return QStringLiteral(":/assets/images/vis.png"); }
