/*
 * Assembles a page body from nested Qt layouts. makeColumn supplies the widget and the inner
 * layout that the other functions append to; addGroup and addRow return further layouts to fill.
 * addButton chooses its placement from the layout's type and parent widget, so it depends on how
 * those two built them.
 */
#include "ui/column.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui::column {

namespace {
constexpr int kSpacing = 20;
constexpr int kMargin = 24;
constexpr int kSideMargin = 16;  // small, so that a narrow window still fits a column
}  // namespace

Column makeColumn(bool centredVertically) {
    Column c;
    c.widget = new QWidget;
    auto* outer = new QVBoxLayout(c.widget);
    outer->setContentsMargins(kSideMargin, kMargin, kSideMargin, kMargin);
    c.layout = new QVBoxLayout;
    c.layout->setSpacing(kSpacing);
    // Shares the spare height with the stretch below, which is added in both cases; without this
    // one the controls stay at the top.
    if (centredVertically) outer->addStretch(1);
    outer->addLayout(c.layout);
    outer->addStretch(1);
    return c;
}

QVBoxLayout* addGroup(QVBoxLayout* column) {
    QFrame* group = theme::makeGroup();
    auto* inner = new QVBoxLayout(group);
    inner->setContentsMargins(16, 20, 16, 20);
    inner->setSpacing(16);
    column->addWidget(group, 0, Qt::AlignHCenter);
    return inner;
}

QHBoxLayout* addRow(QBoxLayout* into) {
    auto* row = new QHBoxLayout;
    row->setSpacing(kSpacing);
    row->addStretch(1);
    // The first button then goes in at index 2 - 1 = 1 and the next at 3 - 1 = 2, so this stretch
    // stays last.
    row->addStretch(1);
    into->addLayout(row);
    return row;
}

QPushButton* addButton(QBoxLayout* into, const QString& text, theme::ButtonKind kind) {
    QPushButton* button = theme::makeButton(text, kind);
    if (auto* row = qobject_cast<QHBoxLayout*>(into)) {
        // Rows keep a stretch at each end; new buttons go between them.
        row->insertWidget(row->count() - 1, button);
    } else if (qobject_cast<QFrame*>(into->parentWidget()) &&
               into->parentWidget()->objectName() == QLatin1String("Group")) {
        // With no alignment given, the layout widens the button to the group's width.
        into->addWidget(button);
    } else {
        into->addWidget(button, 0, Qt::AlignHCenter);
    }
    return button;
}

QToolButton* addHomeIcon(QVBoxLayout* column) {
    QToolButton* home =
        theme::makeIconButton(theme::icons::kHome, theme::kHomeIconPx, QStringLiteral("Home"));
    home->setObjectName(QStringLiteral("HomeButton"));
    column->addWidget(home, 0, Qt::AlignHCenter);
    return home;
}

QLabel* addPicture(QVBoxLayout* column, const QString& resourcePath) {
    QLabel* picture = theme::makePicture(resourcePath);
    column->addWidget(picture);
    return picture;
}

}  // namespace ui::column
