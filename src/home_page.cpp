/*
 * Builds the start screen, whose two buttons each open a newly made page, and gives other screens
 * the way back to it.
 */
#include "home_page.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "data_management_page.h"
#include "data_visualization_page.h"
#include "ui/column.h"
#include "ui/page_stack.h"

HomePage::HomePage(QWidget* parent) : ui::Page(QStringLiteral("Korvela"), parent) {
    setTitleCentered(true);
    namespace col = ui::column;
    col::Column c = col::makeColumn();
    QVBoxLayout* group = col::addGroup(c.layout);
    QPushButton* management = col::addButton(group, QStringLiteral("Data Management"));
    QPushButton* visualization = col::addButton(group, QStringLiteral("Data Visualization"));
    col::addPicture(c.layout, QStringLiteral(":/assets/images/main.png"));
    setBody(c.widget);

    // The page is made inside the handler, so each click opens a new one, and `this` as the
    // context ends the connection with the home page.
    connect(management, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new DataManagementPage); });
    connect(visualization, &QPushButton::clicked, this,
            [this] { ui::openPage(this, new DataVisualizationPage); });
}

void returnHome(QWidget* from) {
    // Without a page stack around `from` nothing happens, and no HomePage is made either.
    if (ui::PageStack* stack = ui::PageStack::of(from)) stack->returnHome(new HomePage);
}
