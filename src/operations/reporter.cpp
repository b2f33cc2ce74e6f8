/*
 * Gates what a background operation may show by whether its screen is still shown, judged afresh
 * at each call. Ordinary messages and notes end there, while failures fall back to a main window.
 */
#include "operations/reporter.h"

#include <QApplication>

#include "ui/message_bar.h"
#include "ui/page.h"

bool stillShown(const QWidget* context) {
    if (!context) return false;
    for (const QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        // The nearest enclosing page, possibly `context` itself, decides alone, so a page covered
        // by another in its stack still counts.
        if (auto* page = qobject_cast<const ui::Page*>(w)) return page->isInStack();
    }
    return context->isVisible();
}

void report(const QPointer<QWidget>& context, const QString& text, const ui::MessageAction& action,
            const QString& tag) {
    if (stillShown(context.data())) ui::showMessage(context.data(), text, action, tag);
}

void reportNote(const QPointer<QWidget>& context, const ui::Note& note) {
    if (stillShown(context.data())) ui::showNote(context.data(), note);
}

namespace {

// The window the user works in: the active main window (not a dialog over it), else the
// first visible one.
QWidget* currentWindow() {
    QWidget* active = QApplication::activeWindow();
    // An exact comparison, since Qt::Dialog includes the Qt::Window bit; an active dialog falls
    // through to the search.
    if (active && active->windowType() == Qt::Window) return active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowType() == Qt::Window) return w;
    }
    return nullptr;
}

}  // namespace

void reportFailure(const QPointer<QWidget>& context, const QString& text,
                   const ui::MessageAction& action, const QString& tag) {
    if (stillShown(context.data())) {
        ui::showMessage(context.data(), text, action, tag);
    } else if (QWidget* window = currentWindow()) {
        // With no visible main window either, the failure is dropped.
        ui::showMessage(window, text, action, tag);
    }
}

void withdrawReports(const QPointer<QWidget>& context, const QString& tag) {
    // Needs only a living widget, so a screen already left can still have its messages withdrawn.
    if (context) ui::withdrawMessages(context.data(), tag);
}
