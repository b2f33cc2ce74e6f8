// Operations benchmark: how long the UI thread stops serving events (the window cannot
// repaint then) while the operations run on a large school's data, and whether the
// averaged build depends on what the UI thread does.
//
//   ops_bench [students [occasions]]   (default 1500 x 20 x 14 questions = 420,000 rows)
//
// Prints, each with its time and its longest UI pause (target 16 ms):
//   the first screen opened from the home screen, the import (through the real read path), the
//   averaged build, opening the raw-student picker, the raw table (opening, sorting, searching,
//   scrolling), the raw export, opening a student's chart; then
//   the averaged build again, once on an idle UI thread and once while a timer keeps the UI thread
//   50 % busy. The floor is one read of the file (after a warming read) in 1 MiB chunks into one
//   buffer with its CRC-32.
// Everything runs in the window the application's start-up makes, after its home screen has
// shown: a screen's first opening then costs what it costs the user.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/app_startup.h"
#include "bench_support.h"
#include "charts/chart_sleep.h"
#include "datasets/data_by_name.h"
#include "datasets/raw_data.h"
#include "honest_floor.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "screens/data_visualization_page.h"
#include "screens/select_name_page.h"
#include "tables/show_data_page.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"
#include "ui/page.h"
#include "ui/page_stack.h"

namespace {

double floorMs(const QString& path) {
    return bench::honestFloorSeconds(path.toStdString()) * 1000.0;
}

using bench::Timing;

// How often each sort of the raw table is measured.
constexpr int kSortRuns = 5;

Timing measure(const std::function<void()>& start, const std::function<bool()>& done) {
    return bench::measureEventLoop(start, done, 2);
}

// CPU time of the calling thread: on a busy machine the wall time also counts waiting.
using bench::threadCpuMs;

void print(const char* what, const Timing& t, double floor) {
    std::printf("%-36s %9.1f ms (%5.1f x floor)   longest UI pause %6.1f ms (CPU %5.1f ms)%s\n",
                what, t.ms, t.ms / floor, t.longestPauseMs, t.longestPauseCpuMs,
                t.longestPauseMs <= 16.0 ? "" : "   (over 16 ms)");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const survey_data::Spec spec = bench::specFromArgs(argc, argv);

    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("survey.csv"));
    if (!bench::writeSurveyCsv(spec, csvPath)) return 1;
    // The application's own start-up (its theme, its window and home screen), so that each
    // screen opens as it does for the user.
    StartupResult started = bench::startedWindow(app, dir.filePath(QStringLiteral("store")));
    if (!started.window) return 1;
    ui::PageStack& stack = *started.window->pageStack();
    const double floor = floorMs(csvPath);
    std::printf(
        "survey file: %lld rows, %.1f MB; floor (warm read in 1 MiB chunks + CRC-32) %.1f ms\n",
        static_cast<long long>(spec.students) * spec.occasions * spec.questions,
        QFileInfo(csvPath).size() / 1e6, floor);

    ui::MessageBarHost::setDisplayMs(1);

    // The user's first step from the home screen: the first screen with a back arrow and a
    // home button.
    print("opening the first screen after home",
          measure([&] { stack.push(new DataVisualizationPage); },
                  [turns = 0]() mutable { return ++turns > 3; }),  // its layout and paint too
          floor);
    stack.pop();

    auto* page = new ui::Page(QStringLiteral("Data Management"));
    stack.push(page);
    QCoreApplication::processEvents();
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

    // The raw table: opened, then sorted by a column and searched, each off the UI thread
    // with the rows changed in one step when the work is done.
    ShowDataPage* table = nullptr;
    print("opening the raw table",
          measure(
              [&] {
                  table = new ShowDataPage;
                  stack.push(table);
              },
              [&] { return !table->isLoading(); }),
          floor);
    const auto arranged = [&] { return !table->model()->isArranging(); };
    // Each sort several times over (the other column's order in between), with the longest
    // pause of all runs: one run's pause is the sum of a few small steps and varies.
    const auto sortBy = [&](const char* what, int column, Qt::SortOrder order, int other) {
        Timing worst;
        std::string pauses;
        for (int run = 0; run < kSortRuns; ++run) {
            table->table()->horizontalHeader()->setSortIndicator(other, Qt::AscendingOrder);
            while (!arranged()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
            const Timing t = measure(
                [&] { table->table()->horizontalHeader()->setSortIndicator(column, order); },
                arranged);
            worst.ms = std::max(worst.ms, t.ms);
            worst.longestPauseMs = std::max(worst.longestPauseMs, t.longestPauseMs);
            worst.longestPauseCpuMs = std::max(worst.longestPauseCpuMs, t.longestPauseCpuMs);
            char one[32];
            std::snprintf(one, sizeof one, " %.1f (%.1f)", t.longestPauseMs, t.longestPauseCpuMs);
            pauses += one;
        }
        print(what, worst, floor);
        std::printf("    each run's longest UI pause (its CPU), ms:%s\n", pauses.c_str());
    };
    sortBy("sorting the raw table (First Name)", 5, Qt::AscendingOrder, 2);
    sortBy("sorting the raw table (Response Time)", 2, Qt::DescendingOrder, 5);
    print("searching the raw table (\"ann lee\")",
          measure([&] { table->searchField()->setText(QStringLiteral("ann lee")); }, arranged),
          floor);
    std::printf("    rows shown %d\n", table->model()->rowCount());
    print("scrolling the raw table to its end",
          measure(
              [&] {
                  table->searchField()->clear();
                  table->table()->scrollToBottom();
              },
              [&, turns = 0]() mutable { return arranged() && ++turns > 3; }),
          floor);
    stack.pop();

    // The raw export: the text is built off the UI thread; the file is written where the
    // saver says.
    ui::DownloadsFileSaver saver([&dir] { return dir.filePath(QStringLiteral("downloads")); });
    ui::setFileSaver(&saver);
    Timing bestExport;
    for (int run = 0; run < 3; ++run) {
        bool exported = false;
        const Timing t = measure([&] { exportRawData(page, [&] { exported = true; }); },
                                 [&] { return exported; });
        if (run == 0 || t.ms < bestExport.ms) bestExport.ms = t.ms;
        bestExport.longestPauseMs = std::max(bestExport.longestPauseMs, t.longestPauseMs);
    }
    print("raw export (exportRawData), best of 3", bestExport, floor);
    ui::setFileSaver(nullptr);

    // Its two parts alone, each the best of three: building the text on a pool thread from
    // the committed rows, as the export does, and writing the file (write, fsync, rename).
    double buildMs = 1e300;
    double buildCpuMs = 1e300;
    double piecesMs = 1e300;
    double piecesCpuMs = 1e300;
    std::string exportText;
    bool built = false;
    ops::runner().read<int>(
        &app, boxes::kSurveyResponses, surveyResponseType(),
        [&](const std::vector<store::Value>& values) {
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                const double cpuStart = threadCpuMs();
                std::size_t bytes = 0;
                rawdata::rawDataCsvPieces(
                    values, [&bytes](std::string_view piece) { bytes += piece.size(); });
                piecesMs = std::min(piecesMs, t.nsecsElapsed() / 1e6);
                piecesCpuMs = std::min(piecesCpuMs, threadCpuMs() - cpuStart);
            }
            for (int run = 0; run < 3; ++run) {
                QElapsedTimer t;
                t.start();
                const double cpuStart = threadCpuMs();
                std::string text = rawdata::rawDataCsv(values);
                buildMs = std::min(buildMs, t.nsecsElapsed() / 1e6);
                buildCpuMs = std::min(buildCpuMs, threadCpuMs() - cpuStart);
                exportText = std::move(text);
            }
            return 0;
        },
        [&](int) { built = true; }, [&](const QString&) { built = true; });
    while (!built) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("    building the text in pieces      %9.1f ms (%5.1f x floor); CPU time %.1f ms\n",
                piecesMs, piecesMs / floor, piecesCpuMs);
    std::printf(
        "    building the text whole          %9.1f ms (%5.1f x floor); CPU time %.1f ms, "
        "%.1f MB\n",
        buildMs, buildMs / floor, buildCpuMs, exportText.size() / 1e6);
    double writeMs = 1e300;
    for (int run = 0; run < 3; ++run) {
        const QByteArray bytes =
            QByteArray::fromRawData(exportText.data(), static_cast<qsizetype>(exportText.size()));
        const ui::FileSaver::Write write = saver.prepareWrite(
            QStringLiteral("raw_data_write"), QStringLiteral("csv"), QStringLiteral("text/csv"));
        QElapsedTimer t;
        t.start();
        write(bytes);
        writeMs = std::min(writeMs, t.nsecsElapsed() / 1e6);
    }
    std::printf("    writing the file (with fsync)    %9.1f ms (%5.1f x floor)\n", writeMs,
                writeMs / floor);

    MyChartSleep* chart = nullptr;
    print("opening a student's chart (Sleep)",
          measure(
              [&] {
                  chart = new MyChartSleep(StudentIdentity::named(QStringLiteral("Ann Lee")));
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
