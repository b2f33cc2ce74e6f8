/*
 * Builds the menu of charts for one student: a heading with the name, then buttons that each open
 * a chart page for that name. The constructor gives addOpener a small factory per button, and the
 * button's connection keeps it. No chart is made until its button is clicked.
 */
#include "my_data_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "chart_emo.h"
#include "chart_enjoy_school.h"
#include "chart_exercise.h"
#include "chart_family.h"
#include "chart_focus.h"
#include "chart_friends.h"
#include "chart_sleep.h"
#include "chart_students.h"
#include "ui/column.h"
#include "ui/page_stack.h"

namespace {
// A button that opens the screen made by `make` on top of `page`.
void addOpener(ui::Page* page, QBoxLayout* into, const char* label,
               std::function<ui::Page*()> make) {
    QPushButton* button =
        ui::column::addButton(into, QString::fromUtf8(label), ui::theme::ButtonKind::Hub);
    // With `page` as the context object Qt drops the connection when the page is destroyed, so the
    // plain pointer in the lambda is not used after that. The factory runs again on each click and
    // has to return a new page each time.
    QObject::connect(button, &QPushButton::clicked, page,
                     [page, make = std::move(make)] { ui::openPage(page, make()); });
}
}  // namespace

MyDataPage::MyDataPage(const QString& name, QWidget* parent)
    : ui::Page(QStringLiteral("Individual Data"), parent), m_name(name) {
    namespace col = ui::column;
    col::Column c = col::makeColumn(/*centredVertically=*/true);
    QLabel* heading = ui::theme::makeLargeText(QStringLiteral("Data for ") + m_name);
    heading->setObjectName(QStringLiteral("StudentName"));
    heading->setAlignment(Qt::AlignCenter);
    c.layout->addWidget(heading);

    // Each factory holds its own copy of the name and so does not depend on the members of this
    // page.
    const QString n = m_name;
    addOpener(this, c.layout, "Emotional Wellbeing", [n] { return new MyEmoPage(n); });
    // The next two openers go into this row instead of the column, which puts them side by side.
    QHBoxLayout* first = col::addRow(c.layout);
    addOpener(this, first, "School Enjoyment", [n] { return new MyChartEnjoySchool(n); });
    addOpener(this, first, "Exercise", [n] { return new MyChartExercise(n); });
    QHBoxLayout* second = col::addRow(c.layout);
    addOpener(this, second, "Focus", [n] { return new MyChartFocus(n); });
    addOpener(this, second, "Sleep", [n] { return new MyChartSleep(n); });
    addOpener(this, c.layout, "Getting Along With Friends", [n] { return new MyChartFriends(n); });
    addOpener(this, c.layout, "Getting Along With Students", [n] { return new MyChartStudents(n); });
    addOpener(this, c.layout, "Getting Along With Family", [n] { return new MyChartFamily(n); });
    setBody(c.widget);
}
