/*
 * Offers the averaged and the aggregated dataset as two groups of buttons, each with create,
 * export and show. Create and export call a free function with this page as its widget, while show
 * opens a table page. The screen keeps no state about a run; the indicator in the title bar stands
 * for that.
 */
#include "screens/average_by_name_page.h"

#include <QToolButton>
#include <QVBoxLayout>

#include "datasets/data_by_name.h"
#include "datasets/data_by_name_aggregated.h"
#include "datasets/data_by_name_aggregated_export.h"
#include "operations/operation_indicator.h"
#include "screens/home_page.h"
#include "tables/show_aggregated_data_page_by_name.h"
#include "tables/show_averaged_data_page_by_name.h"
#include "ui/column.h"

AverageByNamePage::AverageByNamePage(QWidget* parent)
    : ui::Page(QStringLiteral("Average (by Name)"), parent) {
    namespace col = ui::column;
    constexpr auto kRaised = ui::theme::ButtonKind::Raised;
    // Each press queues one more run of the operation; it reports in message bars.
    const auto addStarter = [this](QVBoxLayout* group, const QString& text,
                                   void (*operation)(QWidget*)) {
        QPushButton* button = col::addButton(group, text, kRaised);
        // The operation is captured by value because the lambda outlives the constructor. The
        // plain pointer type also selects the form of the create functions that takes just a
        // widget; DatasetStaleBar uses the one with a completion callback.
        connect(button, &QPushButton::clicked, this, [this, operation] { operation(this); });
    };

    col::Column c = col::makeColumn();
    // The averaged group stands first because the aggregated data is made from the averaged data.
    QVBoxLayout* averaged = col::addGroup(c.layout);
    addStarter(averaged, QStringLiteral("Create Averaged Data (by Name)"),
               createAveragedDataByName);
    addStarter(averaged, QStringLiteral("Export Averaged Data (by Name)"),
               exportAveragedDataByName);
    col::addOpener<ShowAveragedDataPageByName>(
        this, averaged, QStringLiteral("Show Averaged Data (by name)"), kRaised);
    QVBoxLayout* aggregated = col::addGroup(c.layout);
    addStarter(aggregated, QStringLiteral("Create Aggregated Data (by year & sex)"),
               createAggregatedDataByName);
    addStarter(aggregated, QStringLiteral("Export Aggregated Data (by year & sex)"),
               exportAggregatedDataByName);
    col::addOpener<ShowAggregatedDataPageByName>(
        this, aggregated, QStringLiteral("Show Aggregated Data (by year & sex)"), kRaised);
    QToolButton* home = col::addHomeIcon(c.layout);
    setBody(c.widget);
    // What runs (a build, or an import that a build waits for) stays in sight.
    addTitleBarWidget(new OperationIndicator);

    connect(home, &QToolButton::clicked, this, [this] { returnHome(this); });
}
