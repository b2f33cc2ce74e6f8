/*
 * Builds a titled window around a word-wrapping list and a Close button, and opens it without
 * waiting for the user, so the caller carries on at once and gets no result back.
 */
#include "ui/list_dialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/theme.h"

namespace ui {

void showListDialog(QWidget* parent, const ListDialogTexts& texts, const QStringList& lines) {
    auto* dialog = new QDialog(parent ? parent->window() : nullptr);
    dialog->setObjectName(texts.objectName);
    // The pointer is dropped when this function returns, so closing the dialog must also free it;
    // the widgets in its layout are its children and go with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(texts.windowTitle);
    dialog->resize(720, 480);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    auto* title = new QLabel(texts.title);
    title->setObjectName(QStringLiteral("DialogTitle"));
    layout->addWidget(title);
    auto* list = new QListWidget;
    list->setObjectName(texts.objectName + QStringLiteral("List"));
    list->setWordWrap(true);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);  // rows can be copied
    list->addItems(lines);
    layout->addWidget(list, 1);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* close =
        ui::theme::makeButton(QStringLiteral("Close"), ui::theme::ButtonKind::Text);
    actions->addWidget(close);
    layout->addLayout(actions);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    list->setFocus();
    // open() makes the dialog modal to its parent window and returns at once, where exec() would
    // run a nested event loop here.
    dialog->open();
}

}  // namespace ui
