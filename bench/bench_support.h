#pragma once
// Helpers shared by the benchmarks that drive the application's operations through the
// event loop.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>

#include "app/app_startup.h"
#include "honest_floor.h"
#include "operations/operation_runner.h"
#include "survey_data_generator.h"
#include "ui/file_dialogs.h"
#include "ui/theme.h"

namespace bench {

// The size of the made-up school from the command line: [students [occasions]].
inline survey_data::Spec specFromArgs(int argc, char** argv) {
    survey_data::Spec spec;
    if (argc > 1) spec.students = std::atoi(argv[1]);
    if (argc > 2) spec.occasions = std::atoi(argv[2]);
    return spec;
}

// Writes the made-up school's survey file to `path`; false (and a line on stderr) when it
// cannot be written.
inline bool writeSurveyCsv(const survey_data::Spec& spec, const QString& path) {
    const std::string text = survey_data::csvText(spec);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), static_cast<qint64>(text.size())) !=
                                             static_cast<qint64>(text.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The survey file a benchmark imports: written, its size printed, and its floor measured
// and printed.
struct SurveyFile {
    qint64 rows = 0;
    double floorMs = 0;
};
inline std::optional<SurveyFile> prepareSurveyFile(const survey_data::Spec& spec,
                                                   const QString& path) {
    if (!writeSurveyCsv(spec, path)) return std::nullopt;
    SurveyFile file;
    file.rows = qint64{spec.students} * spec.occasions * spec.questions;
    std::printf("survey file: %lld rows, %.1f MB\n", static_cast<long long>(file.rows),
                QFileInfo(path).size() / 1e6);
    file.floorMs = honestFloorSeconds(path.toStdString()) * 1000;
    std::printf("floor (warm, 1 MiB chunks + CRC-32): %8.1f ms\n", file.floorMs);
    return file;
}

// The system's picker without the dialog: the import reads the chosen file from disk.
class PathPicker : public ui::FilePicker {
public:
    explicit PathPicker(QString path) : m_path(std::move(path)) {}
    std::optional<QList<ui::PickedFile>> pickFiles(QWidget*, const QString&) override {
        return ui::SystemFilePicker::filesAt({m_path});
    }

private:
    QString m_path;
};

// The application's own start-up (its theme, its window and its home screen) over the store
// in `storeDir`, at 1280 x 800, shown, its boxes loaded and what it leaves for after its first
// paint done: a screen then opens as it does for the user. A null window (the error on
// stderr) when it cannot start.
inline StartupResult startedWindow(QApplication& app, const QString& storeDir) {
    QDir().mkpath(storeDir);
    StartupResult started = startUp(app, storeDir, [](const QString& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
    });
    if (!started.window) return started;
    started.window->resize(1280, 800);
    while (!started.window->windowHandle() || !started.window->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // The work the window leaves for after its paint (the pictures read on a pool thread)
    // is done before the user's first click.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    while (!ui::theme::picturesPreloaded())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ops::runner().waitUntilIdle(60000);
    return started;
}

// Runs the event loop (blocking, as the application's does) until `done` is set. An
// operation's callback notes its own time: the poll adds up to 5 ms.
inline void waitUntil(const bool& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    poll.start(5);
    if (!done) loop.exec();
}

struct Timing {
    double ms = 0;
    double longestPauseMs = 0;  // longest gap between two ticks of the timer
    // The UI thread's own CPU time in its busiest gap: on a loaded machine a gap also
    // counts the time the thread waited for a core.
    double longestPauseCpuMs = 0;
};

// CPU time of the calling thread.
inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Runs `start`, then the event loop until `done()`: the wall time, and the longest time the
// event loop could not serve a timer that fires every `tickMs` (the window cannot repaint
// then either).
inline Timing measureEventLoop(const std::function<void()>& start,
                               const std::function<bool()>& done, int tickMs) {
    Timing t;
    QElapsedTimer total;
    QElapsedTimer sinceTick;
    double cpuAtTick = 0;
    const auto tick = [&] {
        t.longestPauseMs = std::max(t.longestPauseMs, sinceTick.nsecsElapsed() / 1e6);
        const double cpu = threadCpuMs();
        t.longestPauseCpuMs = std::max(t.longestPauseCpuMs, cpu - cpuAtTick);
        cpuAtTick = cpu;
        sinceTick.restart();
    };
    QTimer ticker;
    ticker.setInterval(tickMs);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start();
    total.start();
    sinceTick.start();
    cpuAtTick = threadCpuMs();
    start();
    tick();
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, tickMs);
    t.ms = total.nsecsElapsed() / 1e6;
    return t;
}

}  // namespace bench
