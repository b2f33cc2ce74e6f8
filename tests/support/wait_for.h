#pragma once
// Waiting for an event in a Qt test program: work runs off the UI thread and reports
// through the event loop, so a test runs the loop until what it waits for has happened,
// never for a set time.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

#include "support/patience.h"

// Runs the event loop until `done` holds; false when it still does not after `timeoutMs`.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = kHangAfterMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
