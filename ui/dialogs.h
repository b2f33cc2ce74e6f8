#pragma once
// A seam for the modal questions and notices, as file_dialogs.h is for the file dialogs:
// the confirmation before a destructive action and the error that ends start-up. Code asks
// dialogs(); tests install answers of their own and see what was asked, without reaching
// for a modal widget.

#include <QString>

class QDialog;
class QMessageBox;
class QWidget;

namespace ui {

// A confirmation's default button, which Enter presses. The focus starts on "Cancel" in
// either case, so Enter alone never destroys.
enum class DefaultButton {
    Cancel,   // always "Cancel"; the action never becomes the default
    Focused,  // whichever button has the focus
};

struct Confirmation {
    QString title;   // the dialog's window title and heading
    QString text;    // says exactly what the action does
    QString action;  // the destructive button, e.g. "Delete"; "Cancel" stands beside it
    // The look of the dialog. The defaults are every confirmation's but Clear All Data's,
    // which keeps the look it had first.
    DefaultButton defaultButton = DefaultButton::Cancel;
    bool wrapText = true;  // wrapped, at least 360 px wide; false: the text's own lines only
    QString objectName = QStringLiteral("ConfirmationDialog");
};

// A modal error message over `parent` (or alone): a critical icon, one "Close" button.
struct Notice {
    QString title;   // the window title
    QString text;    // the main line
    QString detail;  // the informative text below it
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // True only when the user chose the action; Cancel, Escape or closing give false.
    virtual bool confirm(QWidget* parent, const Confirmation& c) = 0;
    // Returns when the user has closed the notice.
    virtual void inform(QWidget* parent, const Notice& n) = 0;
};

// The real dialogs, shown modally.
class SystemDialogs : public Dialogs {
public:
    bool confirm(QWidget* parent, const Confirmation& c) override;
    void inform(QWidget* parent, const Notice& n) override;
    // The dialogs, not yet shown (accepted means confirmed): for screenshots and key tests.
    static QDialog* makeConfirmation(QWidget* parent, const Confirmation& c);
    static QMessageBox* makeNotice(QWidget* parent, const Notice& n);
};

// The current dialogs: the system's by default; nullptr restores them. The caller keeps
// ownership of what it installs.
Dialogs& dialogs();
void setDialogs(Dialogs* d);

}  // namespace ui
