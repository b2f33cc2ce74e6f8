// What an operation reports done is on the device: every write of a box, of the datasets'
// state and of an export is flushed, and a renamed file's folder too, by the time its
// message is shown. And the datasets' state never calls a dataset current whose box a
// crash left emptied or half written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "dataset_test_support.h"
#include "datasets/app_reset.h"
#include "datasets/dataset_state.h"
#include "datasets/raw_data.h"
#include "operations/durable_files.h"
#include "store/scripted_file_system.h"
#include "support/patience.h"

namespace {

using dataset_test::StoreTest;
using storetest::ScriptedFileSystem;

const char* const kFileOps[] = {"open", "write", "sync", "truncate", "remove", "rename", "syncdir"};

// The paths written or truncated in `calls` without a flush of them afterwards, and the
// files renamed into place without a flush of their folder afterwards: what a power cut
// right after the last call could lose.
QStringList unflushed(const std::vector<std::string>& calls) {
    std::map<std::string, bool> pending;  // by path, or by "folder of" a renamed file
    for (const std::string& c : calls) {
        const std::size_t space = c.find(' ');
        const std::string op = c.substr(0, space);
        const std::string path = c.substr(space + 1);
        if (op == "write" || op == "truncate") pending[path] = true;
        if (op == "sync") pending[path] = false;
        if (op == "rename") pending["folder of " + path] = true;
        if (op == "syncdir") {
            for (auto& [what, open] : pending) {
                const std::string renamed = "folder of " + path + "/";
                if (what.starts_with(renamed) &&
                    what.find('/', renamed.size()) == std::string::npos)
                    open = false;
            }
        }
    }
    QStringList out;
    for (const auto& [what, open] : pending)
        if (open) out << QString::fromStdString(what);
    return out;
}

class Durability : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        m_files = std::make_shared<ScriptedFileSystem>();
        appStore().setFileSystem(m_files);
        setAppFileSystem(m_files);
        reopenStore();
        DatasetState::instance().reload();
    }
    void TearDown() override {
        StoreTest::TearDown();
        appStore().setFileSystem(nullptr);
        setAppFileSystem(nullptr);
    }

    // Starts an operation and runs the event loop until a new message starting with `text`
    // was asked for; returns it, or the last new message when none came.
    template <class Start>
    QString waitForNew(const char* text, Start start) const {
        const qsizetype before = messages().size();
        start();
        QDeadlineTimer deadline(kHangAfterMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const QStringList all = messages();
            for (qsizetype i = before; i < all.size(); ++i)
                if (all[i].startsWith(QLatin1String(text))) return all[i];
        }
        return messages().size() > before ? messages().last() : QString();
    }

    std::shared_ptr<ScriptedFileSystem> m_files;
};

const QByteArray kTwoRows =
    "h\r\n1,A lot,S,7,Ann,,Lee,Female,2,2024-03-01T09:10:00Z,T\r\n"
    "1,A lot,S,8,Ben,,Ray,Male,1,2024-03-01T09:11:00Z,T";

TEST_F(Durability, EveryOperationHasFlushedWhatItWroteWhenItReportsDone) {
    testsupport::Installed<testsupport::FakeFilePicker> picker;
    picker.files = testsupport::FakeFilePicker::file(QStringLiteral("s.csv"), kTwoRows);
    QTemporaryDir downloads;
    testsupport::Installed<ui::DownloadsFileSaver> saver(
        [path = downloads.path()] { return path; });
    struct Step {
        const char* message;
        std::function<void(QWidget*)> start;
    };
    const Step steps[] = {
        {"Imported 2 rows: 2 students on 1 Mar 2024.", [](QWidget* c) { importData(c); }},
        {"Averaged data (by name) created successfully!",
         [](QWidget* c) { createAveragedDataByName(c); }},
        {"Aggregated data (by year) created successfully!",
         [](QWidget* c) { createAggregatedDataByName(c); }},
        {"Raw data exported successfully!", [](QWidget* c) { exportRawData(c); }},
        {"All data cleared.",
         [](QWidget* c) {
             ops::runner().clearAll(c, [](ops::Writer& w) {
                 std::optional<QString> error;
                 w.commit([&error](store::Store&) { error = softClearStoreData(); });
                 w.message(error ? *error : QStringLiteral("All data cleared."));
             });
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        const std::size_t before = m_files->calls().size();
        const QString shown = waitForNew(step.message, [&] { step.start(m_page); });
        ASSERT_TRUE(shown.startsWith(QLatin1String(step.message))) << shown.toStdString();
        ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
        const std::vector<std::string> calls(
            m_files->calls().begin() + static_cast<std::ptrdiff_t>(before), m_files->calls().end());
        EXPECT_EQ(unflushed(calls), QStringList()) << shown.toStdString();
    }
    // The export's file took its name in Downloads by a rename: the folder was flushed.
    const auto& calls = m_files->calls();
    const std::string folder = QDir::toNativeSeparators(downloads.path()).toStdString();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "syncdir " + folder), calls.end());
}

// ---- a writer killed at each of its file calls ----

// The child's side of DatasetCrash: runs one operation on the store at KORVELA_CRASH_HOME
// and stops dead at the file call whose number it reads from its input, after saying so.
TEST(DatasetCrashChild, RunsAnOperationUpToItsKillPoint) {
    const QByteArray home = qgetenv("KORVELA_CRASH_HOME");
    if (home.isEmpty()) GTEST_SKIP() << "the child process of DatasetCrash";
    const QByteArray operation = qgetenv("KORVELA_CRASH_OPERATION");
    std::string line;
    std::getline(std::cin, line);
    const int killAt = std::stoi(line);

    auto files = std::make_shared<ScriptedFileSystem>();
    appStore().closeAll();
    appStore().setFileSystem(files);
    setAppFileSystem(files);
    appStore().setHomeDirectory(home.toStdString());
    appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
    for (const char* box :
         {boxes::kAveragedDataName, boxes::kAveragedDataCode, boxes::kAggregatedDataName})
        appStore().openBox(box);
    DatasetState::instance().reload();
    DatasetState::instance().isOutOfDate(Dataset::Averaged);
    int calls = 0;
    for (const char* op : kFileOps) {
        files->onCall(op, "", [&calls, killAt] {
            if (calls++ != killAt) return;
            std::fputs("KORVELA-KILL-POINT\n", stdout);
            std::fflush(stdout);
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // until killed
        });
    }
    if (operation == "aggregation") {
        createAggregatedDataByName(nullptr);
    } else {
        ops::runner().clearAll(
            nullptr, [](ops::Writer& w) { w.commit([](store::Store&) { softClearStoreData(); }); });
    }
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    std::fputs("KORVELA-DONE\n", stdout);
    std::fflush(stdout);
}

class DatasetCrash : public StoreTest {
protected:
    using Entries = std::vector<std::pair<store::Key, store::Value>>;
    struct Boxes {
        std::size_t survey = 0;
        Entries averaged;
        Entries aggregated;
    };
    static Boxes current() {
        return {surveyBox().length(), dynamicBox(boxes::kAveragedDataName).entries(),
                dynamicBox(boxes::kAggregatedDataName).entries()};
    }

    // Runs `operation` in a child on a copy of the store, killed at file call `killAt`;
    // false when the operation ended before it.
    bool runKilled(const QString& home, const char* operation, int killAt) const {
        QDir from(m_dir.path());
        for (const QString& name : from.entryList(QDir::Files)) {
            if (!name.endsWith(QLatin1String(".lock")))
                QFile::copy(from.filePath(name), QDir(home).filePath(name));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVELA_CRASH_HOME"), home);
        env.insert(QStringLiteral("KORVELA_CRASH_OPERATION"), QString::fromLatin1(operation));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=DatasetCrashChild.*")});
        EXPECT_TRUE(child.waitForStarted(kHangAfterMs));
        child.write(QByteArray::number(killAt) + "\n");
        child.closeWriteChannel();
        QByteArray out;
        while (!out.contains("KORVELA-KILL-POINT") && !out.contains("KORVELA-DONE") &&
               child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(kHangAfterMs);
            out += child.readAllStandardOutput();
        }
        const bool killed = out.contains("KORVELA-KILL-POINT");
        EXPECT_TRUE(killed || out.contains("KORVELA-DONE")) << out.toStdString();
        if (killed) child.kill();
        child.waitForFinished(kHangAfterMs);
        return killed;
    }
};

// After a restart, wherever the aggregation or a clear was killed, a dataset the state
// calls current holds what was built from the survey data beside it: never an emptied or
// half written box.
TEST_F(DatasetCrash, StateNeverCallsAnEmptiedOrPartlyWrittenDatasetCurrent) {
    std::vector<dataset_test::RowSpec> rows(3);
    rows[0].first = QStringLiteral("Ann");
    rows[1].first = QStringLiteral("Ben");
    rows[1].yearGroup = QStringLiteral("8");
    rows[1].sex = QStringLiteral("Male");
    rows[2].first = QStringLiteral("Cy");
    rows[2].yearGroup = QStringLiteral("9");
    importRows(rows);
    createDatasets();
    const Boxes built = current();
    ASSERT_EQ(built.aggregated.size(), 3u);
    appStore().closeAll();

    for (const char* operation : {"aggregation", "clear"}) {
        int emptiedAndOutOfDate = 0;
        for (int killAt = 0;; ++killAt) {
            SCOPED_TRACE(std::string(operation) + " killed at file call " + std::to_string(killAt));
            QTemporaryDir home;
            const bool killed = runKilled(home.path(), operation, killAt);
            appStore().setHomeDirectory(home.path().toStdString());
            openBoxes();
            DatasetState::instance().reload();
            const Boxes after = current();
            const bool averagedCurrent = !DatasetState::instance().isOutOfDate(Dataset::Averaged);
            const bool aggregatedCurrent =
                !DatasetState::instance().isOutOfDate(Dataset::Aggregated);
            // Current means: what was built, beside the survey data it was built from, or
            // emptied beside emptied survey data.
            const bool aggregatedMatches =
                (after.survey == built.survey && after.aggregated == built.aggregated) ||
                (after.survey == 0 && after.aggregated.empty());
            const bool averagedMatches =
                (after.survey == built.survey && after.averaged == built.averaged) ||
                (after.survey == 0 && after.averaged.empty());
            EXPECT_TRUE(!aggregatedCurrent || aggregatedMatches);
            EXPECT_TRUE(!averagedCurrent || averagedMatches);
            if (after.aggregated.empty() && !aggregatedCurrent) ++emptiedAndOutOfDate;
            appStore().closeAll();
            if (!killed) {
                // Run to its end: the aggregation rebuilt the same records, the clear left
                // nothing, and both say current.
                EXPECT_TRUE(aggregatedCurrent);
                EXPECT_TRUE(averagedCurrent);
                break;
            }
        }
        EXPECT_GT(emptiedAndOutOfDate, 0) << operation;  // the window was hit, and marked
    }
    appStore().setHomeDirectory(m_dir.path().toStdString());
}

}  // namespace
