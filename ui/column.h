#pragma once
// Builds the usual page body: one column of controls, centred across the page, with
// framed groups, side-by-side rows, the large home icon and a full-width picture.

#include <QPushButton>
#include <QString>

#include "ui/page.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace ui::column {

struct Column {
    QWidget* widget = nullptr;      // hand to Page::setBody, which takes ownership
    QVBoxLayout* layout = nullptr;  // add the controls here, top to bottom
};

// `centredVertically`: the column sits in the middle of the page instead of at its top.
Column makeColumn(bool centredVertically = false);

// A framed group centred in the column; returns the layout to fill. Buttons added to it
// share the group's width.
QVBoxLayout* addGroup(QVBoxLayout* column);
// A row of controls side by side, centred.
QHBoxLayout* addRow(QBoxLayout* into);
// A button of the given kind; in a group it spans the group, elsewhere it keeps its own
// width and is centred.
QPushButton* addButton(QBoxLayout* into, const QString& text,
                       theme::ButtonKind kind = theme::ButtonKind::Raised);
// A button that opens a new T(args...) on top of `page` each time it is pressed.
template <typename T, typename... Args>
QPushButton* addOpener(Page* page, QBoxLayout* into, const QString& text, theme::ButtonKind kind,
                       Args... args) {
    QPushButton* button = addButton(into, text, kind);
    QObject::connect(button, &QPushButton::clicked, page,
                     [page, args...] { openPage(page, new T(args...)); });
    return button;
}

// The large home icon (accessible name "Home"), centred.
QToolButton* addHomeIcon(QVBoxLayout* column);
// A resource picture, full width, up to kPictureHeight high (less on a short screen).
QLabel* addPicture(QVBoxLayout* column, const QString& resourcePath);

}  // namespace ui::column
