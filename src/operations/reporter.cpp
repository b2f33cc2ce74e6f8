#include "operations/reporter.h"

#include "ui/message_bar.h"
#include "ui/page.h"

bool stillShown(const QWidget* context) {
    if (!context) return false;
    for (const QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        if (auto* page = qobject_cast<const ui::Page*>(w)) return page->isInStack();
    }
    return context->isVisible();
}

void report(const QPointer<QWidget>& context, const QString& text, const ui::MessageAction& action,
            const QString& tag) {
    if (stillShown(context.data())) ui::showMessage(context.data(), text, action, tag);
}

void withdrawReports(const QPointer<QWidget>& context, const QString& tag) {
    if (context) ui::withdrawMessages(context.data(), tag);
}
