// Peak memory of one import of a large survey file into an empty store, end to end through
// the code the button runs, beside the size of the box file it leaves. Linux only: it
// reads the peak resident size from /proc and resets it once the file is written.
//
//   build/bench/import_memory_bench [students [occasions]]   (default 10000 x 20:
//                                                            2,800,000 rows, about 257 MB)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_support.h"
#include "datasets/raw_data.h"
#include "honest_floor.h"
#include "operations/app_store.h"
#include "ui/file_dialogs.h"
#include "ui/page.h"

namespace {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when it cannot be read.
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Starts the peak resident size afresh from the current one.
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    survey_data::Spec spec = bench::specFromArgs(argc, argv);
    if (argc < 2) spec.students = 10000;

    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("survey.csv"));
    const std::optional<bench::SurveyFile> file = bench::prepareSurveyFile(spec, csvPath);
    if (!file) return 1;
    const qint64 rows = file->rows;
    const double floor = file->floorMs;

    const QString home = dir.filePath(QStringLiteral("store"));
    QDir().mkpath(home);
    appStore().setHomeDirectory(home.toStdString());
    ensureSurveyBoxOpen();
    ui::Page page(QStringLiteral("Data Management"));
    bench::PathPicker picker(csvPath);
    ui::setFilePicker(&picker);

    const long baseKb = statusKb("VmRSS");
    if (!resetPeak()) std::printf("(the peak could not be reset: it includes writing the file)\n");
    bool done = false;
    qint64 stored = 0;
    QElapsedTimer t;
    t.start();
    double ms = 0;
    importData(&page, [&](qint64 n) {
        ms = t.nsecsElapsed() / 1e6;  // the wait below polls
        stored = n;
        done = true;
    });
    bench::waitUntil(done);
    const long peakKb = statusKb("VmHWM");
    const long afterKb = statusKb("VmRSS");
    const double boxMb =
        QFileInfo(QDir(home).filePath(QStringLiteral("surveyresponses.box"))).size() / 1e6;

    std::printf("import (end to end):      %8.1f ms  %5.1f x floor  stored %lld\n", ms, ms / floor,
                static_cast<long long>(stored));
    std::printf("box file:                 %8.1f MB\n", boxMb);
    std::printf("resident before import:   %8.1f MB\n", baseKb / 1e3);
    std::printf("peak resident (import):   %8.1f MB  %5.2f x box file  (target 1.5 x)\n",
                peakKb / 1e3, peakKb / 1e3 / boxMb);
    std::printf("  peak less the start:    %8.1f MB  %5.2f x box file\n", (peakKb - baseKb) / 1e3,
                (peakKb - baseKb) / 1e3 / boxMb);
    std::printf("resident after import:    %8.1f MB  %5.2f x box file\n", afterKb / 1e3,
                afterKb / 1e3 / boxMb);
    ui::setFilePicker(nullptr);
    appStore().closeAll();
    return stored == rows ? 0 : 1;
}
