/*
 * Asks the user to agree to a destructive action and returns the answer as a bool. Callers go
 * through confirmer(), which picks the installed object or else a built-in DialogConfirmer. That
 * one builds its dialog in makeDialog, and confirm runs it modally and reads the result.
 */
#include "ui/confirmation.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "ui/theme.h"

namespace ui {

namespace {

// Not owned: whatever is installed must stay alive until it is replaced or reset.
Confirmer* g_installed = nullptr;

}  // namespace

QDialog* DialogConfirmer::makeDialog(QWidget* parent, const Confirmation& c) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("ConfirmationDialog"));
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
    text->setWordWrap(true);
    text->setMinimumWidth(360);
    layout->addWidget(title);
    layout->addWidget(text);
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton* cancel = theme::makeButton(QStringLiteral("Cancel"), theme::ButtonKind::Text);
    cancel->setObjectName(QStringLiteral("ConfirmCancel"));
    QPushButton* act = theme::makeButton(c.action, theme::ButtonKind::DialogDanger);
    act->setObjectName(QStringLiteral("ConfirmAction"));
    // An auto-default button in a dialog becomes the default when it gets the focus; with this
    // off, Cancel stays the default after Tab.
    act->setAutoDefault(false);
    cancel->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(act);
    layout->addLayout(actions);
    cancel->setFocus();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(act, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}

bool DialogConfirmer::confirm(QWidget* parent, const Confirmation& c) {
    // Deletes the dialog on return; otherwise each question would leave a hidden one under the
    // parent.
    std::unique_ptr<QDialog> dialog(makeDialog(parent, c));
    return dialog->exec() == QDialog::Accepted;
}

Confirmer& confirmer() {
    static DialogConfirmer system;
    return g_installed ? *g_installed : system;
}

void setConfirmer(Confirmer* c) { g_installed = c; }

}  // namespace ui
