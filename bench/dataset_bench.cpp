// Dataset benchmark: in the window the application's start-up makes, imports a large
// school's survey file (through importData, as the button does), then times the averaged build
// (twice: first build and rebuild over stored records, writes and compaction included), the
// aggregated build and both exports, and the longest pause of the event loop during each (the
// window repaints between events).
//
//   dataset_bench [students [occasions]]   (default 1500 students x 20 occasions x 14
//                                           questions = 420,000 rows)
//   DATASET_BENCH_DIRECT=1 dataset_bench   imports through the import's pieces directly
//   DATASET_BENCH_PROBE=1 dataset_bench    also times the pieces of the averaged build
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <cstdio>
#include <string>

#include "bench_support.h"
#include "datasets/data_by_name.h"
#include "datasets/data_by_name_aggregated.h"
#include "datasets/data_by_name_aggregated_export.h"
#include "datasets/import_pipeline.h"
#include "datasets/raw_data.h"
#include "operations/app_store.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"
#include "ui/page.h"
#include "ui/page_stack.h"

namespace {

class OneFilePicker : public ui::FilePicker {
public:
    explicit OneFilePicker(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    std::optional<QList<ui::PickedFile>> pickFiles(QWidget*, const QString&) override {
        return QList<ui::PickedFile>{{QStringLiteral("survey.csv"), m_bytes}};
    }

private:
    QByteArray m_bytes;
};

class MemorySaver : public ui::FileSaver {
public:
    QString save(const QString& baseName, const QByteArray& bytes, const QString& extension,
                 const QString&) override {
        lastSize = bytes.size();
        return baseName + u'.' + extension;
    }
    qsizetype lastSize = 0;
};

using bench::Timing;

Timing measure(const std::function<void()>& start, const std::function<bool()>& done) {
    return bench::measureEventLoop(start, done, 5);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const survey_data::Spec spec = bench::specFromArgs(argc, argv);

    QTemporaryDir dir;
    // The application's own start-up: its window, theme and four boxes.
    StartupResult started = bench::startedWindow(app, dir.path());
    if (!started.window) return 1;

    ui::MessageBarHost::setDisplayMs(1);
    ui::PageStack& stack = *started.window->pageStack();
    auto* page = new ui::Page(QStringLiteral("Average (by Name)"));
    stack.push(page);
    auto messages = [&] { return ui::MessageBarHost::of(&stack)->history().size(); };
    auto untilMessage = [&](qsizetype before) {
        return [&, before] { return messages() > before; };
    };

    const QByteArray file = QByteArray::fromStdString(survey_data::csvText(spec));
    OneFilePicker picker(file);
    ui::setFilePicker(&picker);
    MemorySaver saver;
    ui::setFileSaver(&saver);

    // With --direct the import runs its pieces without importData's event-loop steps:
    // the file is read off the UI thread, then stored in batches of kBatchSize.
    const bool direct = qEnvironmentVariableIsSet("DATASET_BENCH_DIRECT");
    bool imported = false;
    const Timing import = measure(
        [&] {
            if (!direct) {
                importData(page, [&](qint64) { imported = true; });
                return;
            }
            rawdata::FileResult read = QtConcurrent::run(&rawdata::processFileBytes, file).result();
            for (std::size_t i = 0; i < read.records.size(); i += rawdata::kBatchSize) {
                std::vector<store::Value> batch;
                const std::size_t end = std::min(read.records.size(), i + rawdata::kBatchSize);
                for (std::size_t j = i; j < end; ++j)
                    batch.emplace_back(store::RecordPtr(read.records[j]));
                surveyBox().addAll(std::move(batch));
            }
            imported = true;
        },
        [&] { return imported; });
    const std::size_t rows = surveyBox().length();
    std::printf("rows %zu (%.1f MB file), students %d\n", rows, file.size() / 1e6, spec.students);
    std::printf("%-34s %9.1f ms   longest UI pause %6.1f ms\n", "import (importData)", import.ms,
                import.longestPauseMs);

    auto report = [&](const char* what, const Timing& t, const char* extra = "") {
        std::printf("%-34s %9.1f ms   longest UI pause %6.1f ms%s\n", what, t.ms, t.longestPauseMs,
                    extra);
        std::printf("    last message: %s\n",
                    qPrintable(ui::MessageBarHost::of(&stack)->history().last()));
    };

    // With DATASET_BENCH_PROBE set: the pieces of the averaged build, each on its own.
    if (qEnvironmentVariableIsSet("DATASET_BENCH_PROBE")) {
        QElapsedTimer t;
        t.start();
        std::vector<store::Value> values = surveyBox().values();
        std::printf("probe values(): %.1f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        std::vector<SurveyResponsePtr> rs;
        for (auto& v : values)
            rs.push_back(std::dynamic_pointer_cast<const SurveyResponse>(v.asRecord()));
        std::printf("probe cast: %.1f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        AveragedDataset ds = buildAveragedDataByName(rs);
        std::printf("probe build: %.1f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        for (auto& [k, v] : ds.records) dynamicBox(boxes::kAveragedDataName).put(k, v);
        std::printf("probe puts: %.1f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        for (auto& [k, v] : ds.records) dynamicBox(boxes::kAveragedDataName).put(k, v);
        std::printf("probe puts again: %.1f ms\n", t.nsecsElapsed() / 1e6);
        t.restart();
        values.clear();
        rs.clear();
        std::printf("probe release: %.1f ms\n", t.nsecsElapsed() / 1e6);
    }
    qsizetype before = messages();
    const Timing averaged = measure([&] { createAveragedDataByName(page); }, untilMessage(before));
    report("averaged build (first)", averaged);
    before = messages();
    const Timing rebuilt = measure([&] { createAveragedDataByName(page); }, untilMessage(before));
    report("averaged build (rebuild)", rebuilt);
    std::printf("    ratio to import: %.2f (first), %.2f (rebuild); averaged records %zu\n",
                averaged.ms / import.ms, rebuilt.ms / import.ms,
                dynamicBox(boxes::kAveragedDataName).length());

    before = messages();
    const Timing aggregated =
        measure([&] { createAggregatedDataByName(page); }, untilMessage(before));
    report("aggregated build", aggregated);

    before = messages();
    const Timing exportAveraged =
        measure([&] { exportAveragedDataByName(page); }, untilMessage(before));
    report("averaged export", exportAveraged);
    std::printf("    %lld bytes\n", static_cast<long long>(saver.lastSize));
    before = messages();
    const Timing exportAggregated =
        measure([&] { exportAggregatedDataByName(page); }, untilMessage(before));
    report("aggregated export", exportAggregated);

    ui::setFilePicker(nullptr);
    ui::setFileSaver(nullptr);
    ops::runner().waitUntilIdle(60000);
    appStore().closeAll();
    return 0;
}
