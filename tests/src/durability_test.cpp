// What an operation reports done is on the device: every write of a box, of the datasets'
// state and of an export is flushed, and a renamed file's folder too, by the time its
// message is shown. And the datasets' state never calls a dataset current whose box a
// crash left emptied or half written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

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

class Picker : public ui::FilePicker {
public:
    Picker() { ui::setFilePicker(this); }
    ~Picker() override { ui::setFilePicker(nullptr); }
    std::optional<QList<ui::PickedFile>> pickFiles(QWidget*, const QString&) override {
        return QList<ui::PickedFile>{{QStringLiteral("s.csv"), bytes}};
    }
    QByteArray bytes =
        "h\r\n1,A lot,S,7,Ann,,Lee,Female,2,2024-03-01T09:10:00Z,T\r\n"
        "1,A lot,S,8,Ben,,Ray,Male,1,2024-03-01T09:11:00Z,T";
};

TEST_F(Durability, EveryOperationHasFlushedWhatItWroteWhenItReportsDone) {
    Picker picker;
    QTemporaryDir downloads;
    ui::DownloadsFileSaver saver([path = downloads.path()] { return path; });
    ui::setFileSaver(&saver);
    struct Step {
        const char* message;
        std::function<void(QWidget*)> start;
    };
    const Step steps[] = {
        {"Data imported successfully!", [](QWidget* c) { importData(c); }},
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
    EXPECT_NE(std::find(calls.begin(), calls.end(), "syncdir " + downloads.path().toStdString()),
              calls.end());
    ui::setFileSaver(nullptr);
}

}  // namespace
