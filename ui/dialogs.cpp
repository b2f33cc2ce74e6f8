/*
 * Shows the modal questions and notices behind the Dialogs interface. dialogs() gives callers the
 * installed object or else a built-in SystemDialogs, whose confirm and inform each build a dialog
 * with the matching make function, run it and delete it. Only confirm reads the result.
 */
#include "ui/dialogs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "ui/theme.h"

namespace ui {

namespace {

// A borrowed pointer, so the installer must reset it before destroying the object.
Dialogs* g_installed = nullptr;

}  // namespace

QDialog* SystemDialogs::makeConfirmation(QWidget* parent, const Confirmation& c) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(c.objectName);
    dialog->setWindowTitle(c.title);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);
    auto* title = new QLabel(c.title);
    title->setObjectName(QStringLiteral("DialogTitle"));
    auto* text = new QLabel(c.text);
    text->setObjectName(QStringLiteral("DialogText"));
    text->setTextFormat(Qt::PlainText);
    // Without wrapping, the longest line of the text sets the label's width, so the caller has to
    // break long text itself.
    if (c.wrapText) {
        text->setWordWrap(true);
        text->setMinimumWidth(360);
    }
    layout->addWidget(title);
    layout->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = theme::makeButton(QStringLiteral("Cancel"), theme::ButtonKind::Text);
    cancel->setObjectName(QStringLiteral("ConfirmCancel"));
    QPushButton* act = theme::makeButton(c.action, theme::ButtonKind::DialogDanger);
    act->setObjectName(QStringLiteral("ConfirmAction"));
    // For Focused, neither button's default setting is touched here, so the default can follow the
    // focus from Cancel to the action.
    if (c.defaultButton == DefaultButton::Cancel) {
        act->setAutoDefault(false);
        cancel->setDefault(true);
    }
    actions->addWidget(cancel);
    actions->addWidget(act);
    layout->addLayout(actions);
    // The dialog is not shown yet: this records which button has the focus when it opens.
    cancel->setFocus();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(act, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

QMessageBox* SystemDialogs::makeNotice(QWidget* parent, const Notice& n) {
    auto* box = new QMessageBox(QMessageBox::Critical, n.title, n.text, QMessageBox::Close, parent);
    box->setInformativeText(n.detail);
    return box;
}

bool SystemDialogs::confirm(QWidget* parent, const Confirmation& c) {
    // Owned here although it may also have a parent; deleting it first removes it from the parent,
    // so it is not deleted twice.
    std::unique_ptr<QDialog> dialog(makeConfirmation(parent, c));
    return dialog->exec() == QDialog::Accepted;
}

void SystemDialogs::inform(QWidget* parent, const Notice& n) {
    std::unique_ptr<QMessageBox> box(makeNotice(parent, n));
    box->exec();
}

Dialogs& dialogs() {
    static SystemDialogs system;
    return g_installed ? *g_installed : system;
}

void setDialogs(Dialogs* d) { g_installed = d; }

}  // namespace ui
