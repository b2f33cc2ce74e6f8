/*
 * Builds the start menu, whose two buttons open the data management and the visualization screens,
 * and gives other screens a way back to it.
 */
#include "screens/home_page.h"

#include <QVBoxLayout>

#include "screens/data_management_page.h"
#include "screens/data_visualization_page.h"
#include "ui/column.h"
#include "ui/page_stack.h"

HomePage::HomePage(QWidget* parent) : ui::Page(QStringLiteral("Korvela"), parent) {
    setTitleCentered(true);
    namespace col = ui::column;
    constexpr auto kRaised = ui::theme::ButtonKind::Raised;
    col::Column c = col::makeColumn();
    QVBoxLayout* group = col::addGroup(c.layout);
    col::addOpener<DataManagementPage>(this, group, QStringLiteral("Data Management"), kRaised);
    col::addOpener<DataVisualizationPage>(this, group, QStringLiteral("Data Visualization"),
                                          kRaised);
    col::addPicture(c.layout, QStringLiteral(":/assets/images/main.png"));
    setBody(c.widget);
}

void returnHome(QWidget* from) {
    // A widget outside a page stack gives null: nothing happens, and no HomePage is made, as it is
    // created only for the call.
    if (ui::PageStack* stack = ui::PageStack::of(from)) stack->returnHome(new HomePage);
}
