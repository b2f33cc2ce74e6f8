// Follow-up pack benchmark: "Save Reports for This List" on "Changes Since Last Survey" with
// a third of a large school listed (500 of 1500 students by default), from the click until the
// PDF is in the folder, and the longest pause of the event loop meanwhile (the grouping, the
// reports and the pages run on a pool thread; the bar reads an atomic count). Then Cancel
// halfway: how long until the pool's threads are idle again. Everything runs in the window the
// application's start-up makes, over the store it loaded.
//
//   follow_up_pack_bench [students [occasions]]   (default 1500 x 20 occasions x 14
//                                                  questions = 420,000 rows; targets:
//                                                  under 30 s, no pause over 16 ms)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThreadPool>
#include <cstdio>
#include <random>

#include "bench_support.h"
#include "charts/follow_up_pack.h"
#include "charts/wellbeing_changes_page.h"
#include "operations/app_store.h"
#include "school_rows.h"
#include "ui/card_list.h"
#include "ui/page_stack.h"

namespace {

void print(const char* what, const bench::Timing& t) {
    std::printf("%-34s %9.1f ms   longest UI pause %6.1f ms (CPU %5.1f ms)%s\n", what, t.ms,
                t.longestPauseMs, t.longestPauseCpuMs,
                t.longestPauseMs <= 16.0 ? "" : "   (over 16 ms)");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const survey_data::Spec spec = bench::specFromArgs(argc, argv);
    QTemporaryDir dir;
    appStore().setHomeDirectory(dir.path().toStdString());
    appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
    // Every third student fell from about 5 to -4 at the latest sitting; the others stay
    // between 4 and 6, so the default criteria list exactly the third.
    bench::addSchoolRows(spec.students, spec.occasions,
                         [occasions = spec.occasions](int s, int o, std::mt19937& rng) {
                             return s % 3 == 0 && o == occasions - 1
                                        ? std::int64_t{-4}
                                        : 4 + static_cast<std::int64_t>(rng() % 3);
                         });
    appStore().closeAll();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    StartupResult started = bench::startedWindow(app, dir.path());
    if (!started.window) return 1;
    std::printf("%zu rows, %d students x %d occasions\n", surveyBox().length(), spec.students,
                spec.occasions);
    const QString downloads = dir.filePath(QStringLiteral("downloads"));
    QDir().mkpath(downloads);
    ui::DownloadsFileSaver saver([downloads] { return downloads; });
    ui::setFileSaver(&saver);

    ui::PageStack& stack = *started.window->pageStack();
    auto* page = new WellbeingChangesPage;
    stack.push(page);
    while (page->isLoading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    std::printf("%-34s %9d of %zu students\n", "listed", page->list()->count(),
                page->students().size());

    const QString path = downloads + QLatin1Char('/') +
                         follow_up_pack::fileBaseName(QDate::currentDate()) +
                         QStringLiteral(".pdf");
    const bench::Timing made = bench::measureEventLoop(
        [&] { page->saveReportsButton()->click(); },
        [&] { return !page->makingReports() && QFileInfo::exists(path); }, 1);
    print("click -> PDF in Downloads", made);
    std::printf("%-34s %9.1f MB\n", "  PDF size", QFileInfo(path).size() / 1e6);
    // The floor: reading the PDF once more, as the tests read every file a benchmark makes.
    std::printf("%-34s %9.1f ms\n", "  floor (warm, 1 MiB + CRC-32)",
                bench::honestFloorSeconds(path.toStdString()) * 1000);
    std::printf("%-34s %9s\n", "  within 30 s", made.ms <= 30000 ? "yes" : "NO");

    // Cancel once half of the bar is done; the work stops at its next student or page.
    QFile::remove(path);
    bool halfway = false;
    const bench::Timing toHalf =
        bench::measureEventLoop([&] { page->saveReportsButton()->click(); },
                                [&] {
                                    const QProgressBar* bar = page->reportsProgress();
                                    return halfway = bar->value() * 2 >= bar->maximum();
                                },
                                1);
    print("click -> half of the bar", toHalf);
    const bench::Timing stopped = bench::measureEventLoop(
        [&] { page->cancelReportsButton()->click(); },
        [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 1);
    print("Cancel -> work stopped", stopped);
    std::printf("%-34s %9s\n", "  file left after Cancel", QFileInfo::exists(path) ? "YES" : "no");

    // The same work on this thread: its CPU time does not count the waits of a busy machine.
    follow_up_pack::Request request;
    for (const auto* s : page->shown()) request.students.push_back(*s);
    request.yearGroup = QStringLiteral("All year groups");
    request.madeOn = QDate::currentDate();
    request.font = QGuiApplication::font();
    const auto snapshot = surveyBox().values();
    follow_up_pack::Progress progress;
    const double cpu = bench::threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    const QByteArray pdf = follow_up_pack::make(snapshot, request, progress);
    std::printf("%-34s %9.1f ms CPU (%.1f ms wall, %.1f MB)\n", "make() on one thread",
                bench::threadCpuMs() - cpu, wall.nsecsElapsed() / 1e6, pdf.size() / 1e6);

    ops::runner().waitUntilIdle(60000);
    ui::setFileSaver(nullptr);
    appStore().closeAll();
    return halfway ? 0 : 1;
}
