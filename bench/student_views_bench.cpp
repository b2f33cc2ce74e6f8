// Student views benchmark: a large school's answer rows in the surveyResponses box, then
// the time each student screen takes to show its data, and the longest pause of the event
// loop meanwhile (the snapshot of the box, the matching and the grouping run off the UI
// thread). The screens open in the window the application's start-up makes, over the store
// it loaded, as they do for the user after a restart; then the snapshot and the matching are
// timed on their own.
//
//   student_views_bench [students [occasions]]   (default 1500 students x 20 occasions x
//                                                 14 questions = 420,000 rows)
#include <QApplication>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <random>

#include "bench_support.h"
#include "charts/chart_emo.h"
#include "charts/chart_sleep.h"
#include "charts/chart_support.h"
#include "charts/wellbeing_changes_page.h"
#include "datasets/wellbeing_changes.h"
#include "operations/app_store.h"
#include "school_rows.h"
#include "screens/select_name_page.h"
#include "ui/card_list.h"
#include "ui/page_stack.h"

namespace {

// Reports the elapsed time and the longest gap between two ticks of a 1 ms timer (how long
// the window could not repaint) from `start` until `done`.
void measure(const char* what, const std::function<void()>& start,
             const std::function<bool()>& done) {
    const bench::Timing t = bench::measureEventLoop(start, done, 1);
    std::printf("%-34s %7lld ms   longest UI pause %5lld ms\n", what, static_cast<long long>(t.ms),
                static_cast<long long>(t.longestPauseMs));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const survey_data::Spec spec = bench::specFromArgs(argc, argv);
    QTemporaryDir dir;
    appStore().setHomeDirectory(dir.path().toStdString());
    appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
    bench::addSchoolRows(spec.students, spec.occasions, [](int, int, std::mt19937& rng) {
        return static_cast<std::int64_t>(rng() % 19) - 9;
    });
    appStore().closeAll();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    StartupResult started = bench::startedWindow(app, dir.path());
    if (!started.window) return 1;
    std::printf("%zu rows, %d students x %d occasions\n", surveyBox().length(), spec.students,
                spec.occasions);

    ui::PageStack& stack = *started.window->pageStack();
    SelectNamePage* picker = nullptr;
    measure(
        "raw picker open -> list shown", [&] { stack.push(picker = new SelectNamePage); },
        [&] { return !picker->isLoading(); });
    std::printf("%-34s %7d\n", "  entries", picker->list()->count());
    MyChartSleep* sleep = nullptr;
    measure(
        "sleep chart open -> bars shown",
        [&] {
            stack.push(
                sleep = new MyChartSleep(StudentIdentity::named(QStringLiteral("Ben M1 Jones-1"))));
        },
        [&] { return sleep->hasLoaded(); });
    MyEmoPage* emo = nullptr;
    measure(
        "BEES chart open -> line shown",
        [&] {
            stack.push(emo =
                           new MyEmoPage(StudentIdentity::named(QStringLiteral("Ben M1 Jones-1"))));
        },
        [&] { return emo->hasLoaded(); });
    WellbeingChangesPage* changes = nullptr;
    measure(
        "changes screen open -> list shown",
        [&] { stack.push(changes = new WellbeingChangesPage); },
        [&] { return !changes->isLoading(); });
    std::printf("%-34s %7d of %zu students\n", "  listed", changes->list()->count(),
                changes->students().size());
    measure(
        "changes: fall 3 -> 5 (list follows)", [&] { changes->fallSpin()->setValue(5); },
        [] { return true; });
    measure(
        "changes: low run 1 -> 2", [&] { changes->lowRunSpin()->setValue(2); },
        [] { return true; });
    // The same work called directly, once the screens have opened.
    QElapsedTimer t;
    t.start();
    const auto snapshot = surveyBox().values();
    std::printf("%-34s %7lld ms   (on the UI thread)\n", "snapshot of the box",
                static_cast<long long>(t.elapsed()));
    t.restart();
    const auto rows = student_rows::studentRows(
        snapshot, StudentIdentity::named(QStringLiteral("anna  SMITH-0")),
        [](const SurveyResponse& r) { return r.beesScore().has_value(); });
    std::printf("%-34s %7lld ms   (%zu rows matched)\n", "match one student (all rows)",
                static_cast<long long>(t.elapsed()), rows.size());

    t.restart();
    const auto everyone = wellbeing_changes::computeChanges(snapshot);
    std::printf("%-34s %7lld ms   (%zu students)\n", "changes of every student",
                static_cast<long long>(t.elapsed()), everyone.size());

    ops::runner().waitUntilIdle(60000);
    appStore().closeAll();
    return 0;
}
