// Import and raw export of a large school's survey file, end to end through the code the
// buttons run, beside the floor of the same run (honest_floor.h).
//
//   build/bench/import_bench [students [occasions]]   (default 1500 x 20: 420,000 rows,
//                                                     about 40 MB)

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <vector>

#include "bench_support.h"
#include "datasets/import_pipeline.h"
#include "datasets/raw_data.h"
#include "datasets/response_fingerprints.h"
#include "honest_floor.h"
#include "operations/app_store.h"
#include "ui/file_dialogs.h"
#include "ui/page.h"

namespace {

// The same file through the sqlite3 shell's CSV import into a fresh database, in ms; -1
// when the shell is not installed (scripts/install-deps bench installs it).
double sqliteImportMs(const QString& csvPath, const QString& dbPath) {
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty()) return -1;
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(shell, {dbPath, QStringLiteral(".mode csv"),
                    QStringLiteral(".import '%1' responses").arg(csvPath)});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) return -1;
    return t.nsecsElapsed() / 1e6;
}

// CPU time of the calling thread: on a busy machine the wall time also counts waiting.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const survey_data::Spec spec = bench::specFromArgs(argc, argv);

    QTemporaryDir dir;
    const QString csvPath = dir.filePath(QStringLiteral("survey.csv"));
    const std::optional<bench::SurveyFile> file = bench::prepareSurveyFile(spec, csvPath);
    if (!file) return 1;
    const qint64 rows = file->rows;
    const double floor = file->floorMs;

    // Parsing and checking alone (the worker's share), for the breakdown.
    {
        QFile f(csvPath);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        QElapsedTimer t;
        t.start();
        double cpu = threadCpuMs();
        std::size_t cells = 0;
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        csv::forEachRowView(text, rawdata::readerSettings(text),
                            [&cells](std::span<const csv::CellView> row) {
                                cells += row.size();
                                return true;
                            });
        std::printf("  CSV reading alone:      %8.1f ms (%zu cells); CPU time %.1f ms\n",
                    t.nsecsElapsed() / 1e6, cells, threadCpuMs() - cpu);
        t.restart();
        cpu = threadCpuMs();
        const rawdata::FileResult r = rawdata::processFileBytes(bytes);
        std::printf("  decode+parse+check:     %8.1f ms (%zu records); CPU time %.1f ms\n",
                    t.nsecsElapsed() / 1e6, r.records.size(), threadCpuMs() - cpu);
        // The store's share: the same records written in the import's batches.
        appStore().setHomeDirectory(dir.filePath(QStringLiteral("scratch")).toStdString());
        QDir().mkpath(dir.filePath(QStringLiteral("scratch")));
        store::Box& box = ensureSurveyBoxOpen();
        t.restart();
        for (std::size_t i = 0; i < r.records.size(); i += rawdata::kBatchSize) {
            std::vector<store::Value> batch;
            for (std::size_t k = i; k < std::min(r.records.size(), i + rawdata::kBatchSize); ++k)
                batch.emplace_back(store::RecordPtr(r.records[k]));
            box.addAll(std::move(batch));
        }
        std::printf("  store writes (batches): %8.1f ms\n", t.nsecsElapsed() / 1e6);
        appStore().closeAll();
    }

    ui::Page page(QStringLiteral("Data Management"));
    bench::PathPicker picker(csvPath);
    ui::setFilePicker(&picker);
    bool done = false;
    QElapsedTimer t;
    double doneMs = 0;  // when the finishing callback ran, from t
    auto finished = [&] {
        doneMs = t.nsecsElapsed() / 1e6;
        done = true;
    };
    // One import of the file into a fresh, empty store; its time in ms.
    int storeNumber = 0;
    auto importIntoFreshStore = [&] {
        appStore().closeAll();
        // The records of the store before are let go here, as Clear All Data lets them go:
        // the application meets an empty store only after a clear.
        StoredFingerprints::instance().invalidate();
        const QString home = dir.filePath(QStringLiteral("store%1").arg(++storeNumber));
        QDir().mkpath(home);
        appStore().setHomeDirectory(QDir::toNativeSeparators(home).toStdString());
        ensureSurveyBoxOpen();
        done = false;
        t.restart();
        importData(&page, [&](qint64) { finished(); });
        bench::waitUntil(done);
        return doneMs;
    };
    // With and without the duplicate check, best of three each, in turns (the order
    // swapped every round, so that neither gains from coming second).
    double withoutCheckMs = 1e300;
    double importMs = 1e300;
    for (int round = 0; round < 3; ++round) {
        for (const bool check : {round % 2 == 1, round % 2 == 0}) {
            rawdata::setSkipDuplicates(check);
            const double ms = importIntoFreshStore();
            (check ? importMs : withoutCheckMs) = std::min(check ? importMs : withoutCheckMs, ms);
        }
    }
    rawdata::setSkipDuplicates(true);
    const std::size_t stored = surveyBox().length();
    std::printf("import, no duplicate check: %8.1f ms  %10.0f rows/s  %5.1f x floor\n",
                withoutCheckMs, rows / (withoutCheckMs / 1000), withoutCheckMs / floor);
    std::printf(
        "import (end to end):      %8.1f ms  %10.0f rows/s  %5.1f x floor  (target 10 x)  stored "
        "%zu\n",
        importMs, rows / (importMs / 1000), importMs / floor, stored);
    if (const double peer = sqliteImportMs(csvPath, dir.filePath(QStringLiteral("peer.db")));
        peer > 0)
        std::printf("sqlite3 .import (peer):   %8.1f ms  import / peer = %.2f  (target < 0.5)\n",
                    peer, importMs / peer);
    else
        std::printf(
            "sqlite3 .import (peer):   not run (no sqlite3 shell; scripts/install-deps bench)\n");

    // The same file again in a new session (the store opened afresh): the fingerprints of the
    // stored rows are built first, then every row is found already stored.
    {
        const std::string home = appStore().homeDirectory();
        appStore().closeAll();
        appStore().setHomeDirectory(home);
        ensureSurveyBoxOpen();
    }
    done = false;
    t.restart();
    importData(&page, [&](qint64) { finished(); });
    bench::waitUntil(done);
    const double againMs = doneMs;
    const std::size_t storedAfterAgain = surveyBox().length();
    std::printf("import again (all already stored): %8.1f ms  %5.1f x floor  stored %zu\n", againMs,
                againMs / floor, storedAfterAgain);

    // The duplicate check's own work: hashing every stored row and building the set, which
    // the first import of a session does (off the UI thread) before its first piece.
    {
        const std::vector<store::Value> values = surveyBox().values();
        QElapsedTimer f;
        f.start();
        const ResponseFingerprints set = ResponseFingerprints::fromValues(values);
        std::printf("  fingerprints of %zu stored rows: %8.1f ms\n", set.size(),
                    f.nsecsElapsed() / 1e6);
    }

    ui::DownloadsFileSaver saver([&dir] { return dir.filePath(QStringLiteral("downloads")); });
    ui::setFileSaver(&saver);
    done = false;
    t.restart();
    exportRawData(&page, finished);
    bench::waitUntil(done);
    const double exportMs = doneMs;
    const qint64 exported =
        QFileInfo(dir.filePath(QStringLiteral("downloads/raw_data.csv"))).size();
    std::printf(
        "raw export (end to end):  %8.1f ms  %10.0f rows/s  %5.1f x floor  (target 8 x)  %.1f MB\n",
        exportMs, rows / (exportMs / 1000), exportMs / floor, exported / 1e6);

    {
        const std::vector<store::Value> values = surveyBox().values();
        QElapsedTimer b;
        b.start();
        std::size_t bytes = 0;
        rawdata::rawDataCsvPieces(values,
                                  [&bytes](std::string_view piece) { bytes += piece.size(); });
        std::printf("  build CSV text (pieces, as the export): %8.1f ms\n", b.nsecsElapsed() / 1e6);
        b.restart();
        const std::string text = rawdata::rawDataCsv(values);
        std::printf("  build CSV text whole:   %8.1f ms\n", b.nsecsElapsed() / 1e6);
    }
    ui::setFilePicker(nullptr);
    ui::setFileSaver(nullptr);
    appStore().closeAll();
    return stored == static_cast<std::size_t>(rows) && storedAfterAgain == stored ? 0 : 1;
}
