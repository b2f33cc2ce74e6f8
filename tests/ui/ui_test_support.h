#pragma once
// Small helpers for driving widgets in the toolkit tests.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <functional>

#include "support/patience.h"

namespace ui_test {

// Runs the event loop until `done` holds or the time is up; returns whether it held.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = kHangAfterMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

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
