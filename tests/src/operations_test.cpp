// Operations through the real screens in the real window: writers queue in the order
// started, Clear All Data wins over what runs and what waits, and work outlives its screen.
// A gate on the runner's batch boundaries holds a writer where a case needs it, so no case
// depends on timing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "app/app_startup.h"
#include "dataset_test_support.h"
#include "datasets/raw_data.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "screens/average_by_name_page.h"
#include "screens/data_management_page.h"
#include "support/patience.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
static void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace {

const QString kClearing = QString::fromUtf8("Clearing data\u2026");

QPushButton* button(const QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Runs the event loop until `done` holds.
bool waitFor(const std::function<bool()>& done, int ms = kHangAfterMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Holds the writer of a kind at one of its batch boundaries (counted from 1) until the
// test releases it; records every boundary passed.
class BatchGate {
public:
    BatchGate() {
        ops::runner().setBatchHook([this](ops::Kind kind) { arrive(kind); });
    }
    ~BatchGate() {
        release();
        ops::runner().setBatchHook({});
    }
    void holdAt(ops::Kind kind, int boundary) {
        std::lock_guard lock(m_mutex);
        m_kind = kind;
        m_boundary = boundary;
        m_holding = true;
    }
    // Waits, running the event loop, until a writer is held.
    bool waitHeld() {
        return waitFor([this] {
            std::lock_guard lock(m_mutex);
            return m_held;
        });
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_changed.notify_all();
    }
    // The kinds of writers that reached a boundary, once per writer, in order.
    std::vector<ops::Kind> writersSeen() const {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    void arrive(ops::Kind kind) {
        std::unique_lock lock(m_mutex);
        const int count = ++m_counts[static_cast<int>(kind)];
        if (count == 1) m_seen.push_back(kind);
        if (!m_holding || kind != m_kind || count != m_boundary) return;
        m_held = true;
        m_changed.wait(lock, [this] { return !m_holding; });
        m_held = false;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    ops::Kind m_kind = ops::Kind::Import;
    int m_boundary = 0;
    bool m_holding = false;
    bool m_held = false;
    int m_counts[5] = {};  // by ops::Kind
    std::vector<ops::Kind> m_seen;
};

// Hands out the next file of a list at each import.
class QueuePicker : public ui::FilePicker {
public:
    QueuePicker() { ui::setFilePicker(this); }
    ~QueuePicker() override { ui::setFilePicker(nullptr); }
    std::optional<QList<ui::PickedFile>> pickFiles(QWidget*, const QString&) override {
        if (files.isEmpty()) return std::nullopt;
        return QList<ui::PickedFile>{files.takeFirst()};
    }
    QList<ui::PickedFile> files;
};

// A survey file: one row per (student, question 1..3), students named `prefix`0, 1, ...
// in year group `year`.
QByteArray surveyFile(const QByteArray& prefix, int students, const QByteArray& year = "7") {
    QByteArray text =
        "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,"
        "BeesScore,ResponseTime,ResponseTimeType";
    for (int s = 0; s < students; ++s) {
        for (int q = 1; q <= 3; ++q) {
            text += "\r\n" + QByteArray::number(q) + ",A lot,Hill School," + year + "," + prefix +
                    QByteArray::number(s) + ",,Lee,Female,2,2024-03-01T09:15:00Z,Submitted";
        }
    }
    return text;
}

// The closing line of a clean import of surveyFile(prefix, students).
QString importedText(int students) {
    return QStringLiteral("Imported %1 rows: %2 students, 1 sitting on 1 Mar 2024.")
        .arg(3 * students)
        .arg(students);
}

class OperationsTest;

// One case: what the user does, then what the boxes hold and which messages were shown.
struct Case {
    const char* name;
    std::function<void(OperationsTest&)> act;
    std::size_t surveyRows;
    std::size_t averagedRecords;
    QStringList aggregatedKeys;
    QStringList messages;            // every message bar shown after the data were set up
    std::vector<ops::Kind> writers;  // the writers that ran, in order
};

class OperationsTest : public ::testing::TestWithParam<Case> {
public:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        rawdata::setImportBatchSize(3);  // small pieces: one student per batch
        m_window = dataset_test::showWindowOnNewStore(m_dir.path());
        ASSERT_NE(m_window, nullptr);
        click(QStringLiteral("Data Management"));
        m_dataPage = qobject_cast<DataManagementPage*>(stack()->top());
        ASSERT_NE(m_dataPage, nullptr);
        // Data from before: two students with their averaged and aggregated records.
        m_picker.files = {{QStringLiteral("before.csv"), surveyFile("Old", 2, "9")}};
        click(QStringLiteral("Import Raw Data"));
        ASSERT_TRUE(waitForMessage(importedText(2)));
        openAverages();
        click(QStringLiteral("Create Averaged Data (by Name)"));
        ASSERT_TRUE(
            waitForMessage(QStringLiteral("Averaged data (by name) created successfully!")));
        click(QStringLiteral("Create Aggregated Data (by year & sex)"));
        ASSERT_TRUE(
            waitForMessage(QStringLiteral("Aggregated data (by year) created successfully!")));
        back();
        ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
        m_before = messages().size();
    }
    void TearDown() override {
        m_gate.reset();
        ops::runner().waitUntilIdle(kHangAfterMs);
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        appStore().closeAll();
        rawdata::setImportBatchSize(rawdata::kBatchSize);
        ui::MessageBarHost::setDisplayMs(ui::MessageBarHost::kDisplayMs);
    }

    ui::PageStack* stack() const { return m_window->pageStack(); }
    QStringList messages() const { return ui::MessageBarHost::of(m_window.get())->history(); }
    QStringList newMessages() const { return messages().mid(m_before); }
    // Waits for a message shown since the data were set up.
    bool waitForMessage(const QString& text) {
        return waitFor([&] { return newMessages().contains(text); });
    }
    void click(const QString& text) {
        QPushButton* b = button(stack()->top(), text);
        ASSERT_NE(b, nullptr) << text.toStdString();
        b->click();
    }
    void openAverages() {
        click(QStringLiteral("Average (by Name)"));
        ASSERT_NE(qobject_cast<AverageByNamePage*>(stack()->top()), nullptr);
    }
    void back() { stack()->pop(); }
    void import(const QByteArray& prefix, int students) {
        m_picker.files.append({QString::fromLatin1(prefix) + ".csv", surveyFile(prefix, students)});
        click(QStringLiteral("Import Raw Data"));
    }
    // Confirms "Clear All Data" on the data management screen, which must be on top.
    void clearAll() {
        ASSERT_EQ(stack()->top(), m_dataPage);
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog) button(dialog, QStringLiteral("Yes, clear everything"))->click();
        });
        click(QStringLiteral("Clear All Data"));
    }
    BatchGate& gate() {
        if (!m_gate) m_gate = std::make_unique<BatchGate>();
        return *m_gate;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_window;
    DataManagementPage* m_dataPage = nullptr;
    QueuePicker m_picker;
    std::unique_ptr<BatchGate> m_gate;
    qsizetype m_before = 0;
};

QStringList keysOf(const store::Box& box) {
    QStringList out;
    for (const store::Key& k : box.keys()) out << QString::fromStdString(k.asText());
    return out;
}

// Boundaries of an import: 1 opens the box, 2 stores the first piece, 3 the second, ...
// Of a build: 1 checks the boxes, 2 writes the first batch, the last one comes before its
// closing message.
const std::vector<Case> kCases = {
    {"ClearDuringAnImport",
     [](OperationsTest& t) {
         t.gate().holdAt(ops::Kind::Import, 4);  // two of four students stored
         t.import("New", 4);
         ASSERT_TRUE(t.gate().waitHeld());
         EXPECT_EQ(surveyBox().length(), 6u + 6u);  // the clear has something to undo
         // One indicator, determinate: bytes read of the file's size.
         auto* bar = t.m_dataPage->findChild<QProgressBar*>(QStringLiteral("ActivityProgress"));
         auto* text = t.m_dataPage->findChild<QLabel*>(QStringLiteral("ActivityText"));
         ASSERT_TRUE(bar && text);
         EXPECT_TRUE(waitFor([&] {
             return text->text() == QString::fromUtf8("Importing\u2026 6 rows stored");
         })) << text->text().toStdString();
         EXPECT_GT(bar->maximum(), 0);
         EXPECT_GT(bar->value(), 0);
         EXPECT_LT(bar->value(), bar->maximum());
         t.clearAll();
         t.gate().release();
         ASSERT_TRUE(t.waitForMessage(QStringLiteral("All data cleared.")));
     },
     0,
     0,
     {},
     {kClearing, QStringLiteral("The import was stopped because all data was cleared."),
      QStringLiteral("All data cleared.")},
     {ops::Kind::Import, ops::Kind::Clear}},

    {"ClearDuringAnAveragedBuild",
     [](OperationsTest& t) {
         t.import("New", 3);
         ASSERT_TRUE(t.waitForMessage(importedText(3)));
         t.gate().holdAt(ops::Kind::AveragedBuild, 2);  // built, nothing written yet
         t.openAverages();
         t.click(QStringLiteral("Create Averaged Data (by Name)"));
         ASSERT_TRUE(t.gate().waitHeld());
         t.back();  // to "Clear All Data": the build's own messages are no longer shown
         t.clearAll();
         t.gate().release();
         ASSERT_TRUE(t.waitForMessage(QStringLiteral("All data cleared.")));
     },
     0,
     0,
     {},
     {importedText(3), kClearing, QStringLiteral("All data cleared.")},
     {ops::Kind::Import, ops::Kind::AveragedBuild, ops::Kind::Clear}},

    {"ClearWhileAnAggregationWaits",
     [](OperationsTest& t) {
         t.gate().holdAt(ops::Kind::Import, 2);
         t.import("New", 2);
         ASSERT_TRUE(t.gate().waitHeld());
         t.openAverages();
         t.click(QStringLiteral("Create Aggregated Data (by year & sex)"));
         t.back();
         t.clearAll();
         t.gate().release();
         ASSERT_TRUE(t.waitForMessage(QStringLiteral("All data cleared.")));
     },
     0,
     0,
     {},
     {QString::fromUtf8("Waiting for the import to finish\u2026"), kClearing,
      QStringLiteral("The import was stopped because all data was cleared."),
      QStringLiteral("All data cleared.")},
     {ops::Kind::Import, ops::Kind::Clear}},

    {"AggregationPressedDuringAnAveragedBuild",
     [](OperationsTest& t) {
         t.import("New", 3);  // year group 7 besides the old 9
         ASSERT_TRUE(t.waitForMessage(importedText(3)));
         t.gate().holdAt(ops::Kind::AveragedBuild, 2);
         t.openAverages();
         t.click(QStringLiteral("Create Averaged Data (by Name)"));
         ASSERT_TRUE(t.gate().waitHeld());
         t.click(QStringLiteral("Create Aggregated Data (by year & sex)"));
         t.gate().release();
         ASSERT_TRUE(
             t.waitForMessage(QStringLiteral("Aggregated data (by year) created successfully!")));
     },
     15,
     5,
     {"7", "9"},
     {importedText(3), QString::fromUtf8("Waiting for the averaged data to be created\u2026"),
      QStringLiteral("Averaged data (by name) created successfully!"),
      QStringLiteral("Aggregated data (by year) created successfully!")},
     {ops::Kind::Import, ops::Kind::AveragedBuild, ops::Kind::Aggregation}},

    {"TwoImportsOneAfterTheOther",
     [](OperationsTest& t) {
         t.gate().holdAt(ops::Kind::Import, 3);  // one piece of the first import stored
         t.import("First", 2);
         ASSERT_TRUE(t.gate().waitHeld());
         t.import("Second", 2);
         t.gate().release();
         ASSERT_TRUE(waitFor([&] { return t.newMessages().count(importedText(2)) == 2; }));
         // The second file's rows follow the first file's, not in between.
         QStringList names;
         for (const store::Value& v : surveyBox().values())
             names << *v.ifRecord<SurveyResponse>()->firstName();
         EXPECT_EQ(names.mid(6),
                   (QStringList{"First0", "First0", "First0", "First1", "First1", "First1",
                                "Second0", "Second0", "Second0", "Second1", "Second1", "Second1"}));
     },
     18,
     2,
     {"9"},
     {QString::fromUtf8("Waiting for the import to finish\u2026"), importedText(2),
      importedText(2)},
     {ops::Kind::Import}},

    {"ABuildWhoseScreenIsLeftAtOnce",
     [](OperationsTest& t) {
         t.import("New", 3);
         ASSERT_TRUE(t.waitForMessage(importedText(3)));
         t.openAverages();
         t.click(QStringLiteral("Create Averaged Data (by Name)"));
         t.back();
         ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
     },
     15,
     5,
     {"9"},
     {importedText(3)},
     {ops::Kind::Import, ops::Kind::AveragedBuild}},
};

TEST_P(OperationsTest, BoxesAndMessagesAfterwards) {
    const Case& c = GetParam();
    // Builds the gate first so that it sees every writer of the case.
    gate();
    c.act(*this);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ops::runner().waitUntilIdle(kHangAfterMs));
    EXPECT_EQ(surveyBox().length(), c.surveyRows);
    EXPECT_EQ(dynamicBox(boxes::kAveragedDataName).length(), c.averagedRecords);
    EXPECT_EQ(keysOf(dynamicBox(boxes::kAggregatedDataName)), c.aggregatedKeys);
    EXPECT_EQ(newMessages(), c.messages);
    EXPECT_EQ(gate().writersSeen(), c.writers);
}

INSTANTIATE_TEST_SUITE_P(Operations, OperationsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace

#ifdef Q_OS_LINUX
// Work on the pool runs below the window's thread, so that a busy machine serves the window
// first; the window's thread itself keeps its place.
TEST(OperationThreads, PoolWorkRunsBelowTheWindowsThread) {
    const auto niceness = [] {
        return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
    };
    const int window = niceness();
    if (window >= 15) GTEST_SKIP() << "the tests run at niceness " << window;
    std::promise<int> worker;
    ops::runOnPool([&] { worker.set_value(niceness()); });
    EXPECT_GT(worker.get_future().get(), window);
    EXPECT_EQ(niceness(), window);
}
#endif
