#pragma once
// A window that lists lines to read and copy (the rows an import could not store, say).

#include <QString>
#include <QStringList>

class QWidget;

namespace ui {

struct ListDialogTexts {
    QString windowTitle;
    QString title;       // above the list
    QString objectName;  // of the dialog; its list is objectName + "List"
};

// One entry per line of `lines` (an entry may hold a line break). Opens beside `parent`,
// without blocking; closes with its button or Escape.
void showListDialog(QWidget* parent, const ListDialogTexts& texts, const QStringList& lines);

}  // namespace ui
