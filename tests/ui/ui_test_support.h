#pragma once
// Small helpers for driving widgets in the toolkit tests.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "support/wait_for.h"

namespace ui_test {

// Deletes what deleteLater() scheduled.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The visible button with exactly this text inside `root`, or null.
template <typename Button = QAbstractButton>
Button* findButton(const QWidget* root, const QString& text) {
    for (Button* b : root->findChildren<Button*>())
        if (b->text() == text && b->isVisibleTo(const_cast<QWidget*>(root))) return b;
    return nullptr;
}

}  // namespace ui_test
