// Operations benchmark: how long the UI thread stops serving events (the window cannot
// repaint then) while the operations run on a large school's data, and whether the
// averaged build depends on what the UI thread does.
//
//   ops_bench [students [occasions]]   (default 1500 x 20 x 14 questions = 420,000 rows)
//
// Prints, each with its time and its longest UI pause (target 16 ms):
//   the import (through the real read path), the averaged build, opening the raw-student
//   picker, the raw export, opening a student's chart; then the averaged build again, once on an
//   idle UI thread and once while a timer keeps the UI thread 50 % busy. The floor is one read of
//   the file (after a warming read) in 1 MiB chunks into one buffer with its CRC-32.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/app_startup.h"
#include "bench_support.h"
#include "charts/chart_sleep.h"
#include "datasets/data_by_name.h"
#include "datasets/raw_data.h"
#include "honest_floor.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "screens/select_name_page.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"
#include "ui/page.h"
#include "ui/page_stack.h"

namespace {

double floorMs(const QString& path) {
    return bench::honestFloorSeconds(path.toStdString()) * 1000.0;
}

using bench::Timing;

Timing measure(const std::function<void()>& start, const std::function<bool()>& done) {
    return bench::measureEventLoop(start, done, 2);
}

void print(const char* what, const Timing& t, double floor) {
    std::printf("%-36s %9.1f ms (%5.1f x floor)   longest UI pause %6.1f ms%s\n", what, t.ms,
                t.ms / floor, t.longestPauseMs, t.longestPauseMs <= 16.0 ? "" : "   (over 16 ms)");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const survey_data::Spec spec = bench::specFromArgs(argc, argv);

    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("survey.csv"));
    if (!bench::writeSurveyCsv(spec, csvPath)) return 1;
    QDir().mkpath(dir.filePath(QStringLiteral("store")));
    if (const auto error = openStore(dir.filePath(QStringLiteral("store")))) {
        std::fprintf(stderr, "%s\n", qPrintable(*error));
        return 1;
    }
    const double floor = floorMs(csvPath);
    std::printf(
        "survey file: %lld rows, %.1f MB; floor (warm read in 1 MiB chunks + CRC-32) %.1f ms\n",
        static_cast<long long>(spec.students) * spec.occasions * spec.questions,
        QFileInfo(csvPath).size() / 1e6, floor);

    ui::MessageBarHost::setDisplayMs(1);
    ui::PageStack stack;
    stack.resize(1280, 800);
    stack.show();
    auto* page = new ui::Page(QStringLiteral("Data Management"));
    stack.push(page);
    bench::PathPicker picker(csvPath);
    ui::setFilePicker(&picker);
    auto messages = [&] { return ui::MessageBarHost::of(&stack)->history().size(); };
    auto idle = [] { return ops::runner().isIdle(); };

    bool imported = false;
    print("import (importData)",
          measure([&] { importData(page, [&](qint64) { imported = true; }); },
                  [&] { return imported; }),
          floor);
    std::printf("    rows stored %zu\n", surveyBox().length());

    qsizetype before = messages();
    print("averaged build",
          measure([&] { createAveragedDataByName(page); },
                  [&] { return messages() > before && idle(); }),
          floor);
    std::printf("    averaged records %zu; last message: %s\n",
                dynamicBox(boxes::kAveragedDataName).length(),
                qPrintable(ui::MessageBarHost::of(&stack)->history().last()));

    SelectNamePage* pickerPage = nullptr;
    print("opening the raw-student picker",
          measure(
              [&] {
                  pickerPage = new SelectNamePage;
                  stack.push(pickerPage);
              },
              [&] { return !pickerPage->isLoading(); }),
          floor);
    stack.pop();

    // The raw export: the text is built off the UI thread; the file is written where the
    // saver says.
    ui::DownloadsFileSaver saver([&dir] { return dir.filePath(QStringLiteral("downloads")); });
    ui::setFileSaver(&saver);
    bool exported = false;
    print("raw export (exportRawData)",
          measure([&] { exportRawData(page, [&] { exported = true; }); }, [&] { return exported; }),
          floor);
    ui::setFileSaver(nullptr);

    MyChartSleep* chart = nullptr;
    print("opening a student's chart (Sleep)",
          measure(
              [&] {
                  chart = new MyChartSleep(QStringLiteral("Ann Lee"));
                  stack.push(chart);
              },
              [&] { return chart->hasLoaded(); }),
          floor);
    stack.pop();

    // The build alone, with the UI thread idle and then kept 50 % busy (5 ms of work in
    // every 10 ms).
    before = messages();
    const Timing quiet = measure([&] { createAveragedDataByName(page); },
                                 [&] { return messages() > before && idle(); });
    QTimer busy;
    busy.setInterval(10);
    QObject::connect(&busy, &QTimer::timeout, [] {
        QElapsedTimer spin;
        spin.start();
        while (spin.nsecsElapsed() < 5'000'000) {
        }
    });
    before = messages();
    busy.start();
    QElapsedTimer loaded;
    loaded.start();
    createAveragedDataByName(page);
    while (!(messages() > before && idle()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 2);
    const double busyMs = loaded.nsecsElapsed() / 1e6;
    busy.stop();
    std::printf("averaged build (rebuild), UI idle     %9.1f ms\n", quiet.ms);
    std::printf("averaged build (rebuild), UI 50%% busy %9.1f ms (%.2f x the idle time)\n", busyMs,
                busyMs / quiet.ms);

    ui::setFilePicker(nullptr);
    ops::runner().waitUntilIdle(60000);
    appStore().closeAll();
    return 0;
}
