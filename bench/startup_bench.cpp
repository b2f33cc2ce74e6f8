// Start-up benchmark: builds a store of N survey records (default 2,800,000), then launches
// the application's start-up in fresh processes and reports launch -> main window shown,
// and launch -> every box loaded, beside the floor of reading the box file measured in the
// same run (honest_floor.h).
//
//   startup_bench [count [dir]]   (with a dir the store is written there and kept; a dir
//                                  that already holds count records is used as it is)
//   startup_bench --launch DIR    (internal: one start-up, printing its moments)

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/app_startup.h"
#include "honest_floor.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "record/survey_response.g.h"
#include "store/store.h"
#include "survey_record_generator.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// steady_clock is CLOCK_MONOTONIC on Linux: one clock for the parent and its children.
long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Finds the line that starts with "VmRSS:" and parses what follows those 6 characters; strtol
// skips the blanks and stops at the unit. Gives -1 if no such line can be read.
long residentKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// The first paint of the main window: the moment the user sees it.
class FirstPaint : public QObject {
public:
    // The filter runs before the window handles the event, so the time is taken just before the
    // first painting. Later paints pass through unreported, and the base call returns false, which
    // lets the window paint as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::printf("shown %lld %ld\n", nowNs(), residentKb());
            // Stdout is a pipe here and would be buffered, so the line is pushed out at once. The
            // moment is inside the text, so a late read by the parent does not change the result.
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

int launchPhase(int argc, char** argv, const QString& dir) {
    // Must come before the QApplication is made, since its constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FirstPaint paint;
    StartupResult started = startUp(app, dir, [](const QString& error) {
        std::fprintf(stderr, "start-up failed: %s\n", error.toLocal8Bit().constData());
    });
    if (!started.window) {
        std::fprintf(stderr, "start-up failed: %s\n", started.error.toLocal8Bit().constData());
        return 1;
    }
    started.window->installEventFilter(&paint);
    // Asks for a paint now that the filter is in place; one that happened inside `startUp` would
    // have gone unseen.
    started.window->update();
    const auto loaded = [&] {
        // While boxes are still opening this does nothing, and the next `activityChanged` looks
        // again.
        if (ops::runner().isOpening()) return false;
        std::printf("loaded %lld %ld %zu\n", nowNs(), residentKb(), surveyBox().length());
        std::fflush(stdout);
        // The exit waits for the next turn of the event loop, so the signal being handled finishes
        // first.
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
        return true;
    };
    QObject::connect(&ops::runner(), &ops::Runner::activityChanged, &app, [&] { loaded(); });
    return app.exec();
}

// What one child reported. A time still at -1 means its line never came, which `main` counts as a
// failed launch; `best` starts out the same way.
struct Launch {
    double shown = -1, loaded = -1;  // seconds after launch
    double shownMb = -1, loadedMb = -1;
    std::size_t records = 0;
};

// Runs this program again through the shell and turns its printed moments into seconds since
// `start`: a difference of 850,000,000 ns becomes 0.85 s. `start` is read before popen, so
// starting the shell and loading the program count too. The child's exit status is not used; a
// failure shows as missing values.
Launch launchOnce(const std::string& self, const fs::path& dir) {
    Launch l;
    const std::string cmd = "'" + self + "' --launch '" + dir.string() + "' 2>/dev/null";
    const long long start = nowNs();
    std::FILE* out = popen(cmd.c_str(), "r");
    if (!out) return l;
    char line[256];
    while (std::fgets(line, sizeof line, out)) {
        long long at = 0;
        long kb = 0;
        std::size_t n = 0;
        // A line counts only if every number in it was parsed; other output is skipped.
        if (std::sscanf(line, "shown %lld %ld", &at, &kb) == 2) {
            l.shown = static_cast<double>(at - start) / 1e9;
            l.shownMb = static_cast<double>(kb) / 1024.0;
        } else if (std::sscanf(line, "loaded %lld %ld %zu", &at, &kb, &n) == 3) {
            l.loaded = static_cast<double>(at - start) / 1e9;
            l.loadedMb = static_cast<double>(kb) / 1024.0;
            l.records = n;
        }
    }
    pclose(out);
    return l;
}

// Opens the box in a store of its own, which is gone again before `main` launches a child on the
// same directory.
std::size_t storedRecords(const fs::path& dir) {
    store::Store s;
    s.setHomeDirectory(dir.string());
    s.registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
    return s.openBox(boxes::kSurveyResponses, surveyResponseType()).length();
}

// Writes `count` fresh records. The old box file has to go first, or the new records would join
// those already in it; removing a file that does not exist is no error, so an empty directory
// works too.
void buildStore(const fs::path& dir, std::size_t count) {
    for (const char* name :
         {"surveyresponses", "averageddataname", "averageddatacode", "aggregateddataname"}) {
        fs::remove(dir / (std::string(name) + ".box"));
    }
    store::Store s;
    s.setHomeDirectory(dir.string());
    s.registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
    store::Box& box = s.openBox(boxes::kSurveyResponses, surveyResponseType());
    bench::RecordGenerator gen;
    for (std::size_t done = 0; done < count;) {
        // The last batch takes what is left: 25,000 records go in as 10,000, 10,000 and 5,000.
        const std::size_t n = std::min<std::size_t>(10000, count - done);
        std::vector<store::Value> batch;
        batch.reserve(n);
        for (std::size_t i = 0; i < n; ++i) batch.push_back(gen.next());
        box.addAll(std::move(batch));
        done += n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Tested before the count is parsed, since "--launch" would otherwise be read as a count of 0.
    if (argc == 3 && std::string(argv[1]) == "--launch") {
        return launchPhase(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    const std::size_t count =
        argc > 1 ? static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10)) : 2800000;
    const bool keep = argc > 2;
    const fs::path dir =
        keep ? fs::path(argv[2])
             : fs::temp_directory_path() /
                   ("korvela-startup-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const fs::path data = dir / "surveyresponses.box";
    // The file test comes first, so a new directory is not opened just to be counted. A directory
    // given by the user that holds another number of records has its box files replaced.
    if (!fs::exists(data) || storedRecords(dir) != count) {
        const auto t = Clock::now();
        buildStore(dir, count);
        std::printf("store of %zu records built in %.1f s\n", count,
                    std::chrono::duration<double>(Clock::now() - t).count());
    }
    const double fileMb = static_cast<double>(fs::file_size(data)) / 1e6;

    std::error_code ec;
    // The link leads to the running program whatever the working directory. With `ec` a failure
    // gives an empty path instead of an exception, and the launches then count as failed.
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    Launch best;
    int failures = 0;
    for (int i = 0; i < 3; ++i) {
        const Launch l = launchOnce(self, dir);
        // A launch counts only if both moments arrived and the box held all `count` records, so a
        // quick start over a partly loaded box cannot become the best.
        if (l.shown < 0 || l.loaded < 0 || l.records != count) {
            ++failures;
            continue;
        }
        // The two best times are kept apart and may come from different launches; each memory
        // figure belongs to the launch that gave its time.
        if (best.shown < 0 || l.shown < best.shown) {
            best.shown = l.shown;
            best.shownMb = l.shownMb;
        }
        if (best.loaded < 0 || l.loaded < best.loaded) {
            best.loaded = l.loaded;
            best.loadedMb = l.loadedMb;
        }
    }
    const double floor = bench::honestFloorSeconds(data.string());
    std::printf("box file:                  %.1f MB, %zu records\n", fileMb, count);
    std::printf("floor (warm, 1 MiB chunks + CRC-32): %.3f s\n", floor);
    // Both times are set by the first launch that succeeds, so testing one of them is enough.
    if (best.shown < 0) {
        std::printf("every launch failed\n");
    } else {
        std::printf(
            "launch -> window shown:    %.3f s = %.2f x floor (target <= 4), %.0f MB "
            "resident\n",
            best.shown, best.shown / floor, best.shownMb);
        std::printf(
            "launch -> boxes loaded:    %.3f s = %.2f x floor, %.0f MB resident "
            "(%.2f x file)\n",
            best.loaded, best.loaded / floor, best.loadedMb, best.loadedMb / fileMb);
        std::printf("best of %d launches (%d failed)\n", 3 - failures, failures);
    }
    // Only the temporary directory is deleted. With `ec` a failed clean-up neither throws nor
    // changes the exit code.
    if (!keep) fs::remove_all(dir, ec);
    // One good launch out of three is enough for success.
    return failures == 3 ? 1 : 0;
}
