#pragma once
// Shared by the operations tests: the real window on a store in a temporary directory,
// the data management screen to start work from, and a gate on the runner's batch
// boundaries that holds a writer where a case needs it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "app/app_startup.h"
#include "dataset_test_support.h"
#include "datasets/raw_data.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "screens/average_by_name_page.h"
#include "screens/data_management_page.h"
#include "support/dialog_doubles.h"
#include "support/wait_for.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"
#include "ui/page_stack.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace optest {

inline const QString kClearing = QString::fromUtf8("Clearing data\u2026");

inline QPushButton* button(const QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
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
        // A writer woken by the release may not have left arrive() yet on a busy machine:
        // it must be gone from this gate's mutex before the gate is.
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_held; });
        }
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
        const int count = ++m_counts[kind];
        if (count == 1) m_seen.push_back(kind);
        if (!m_holding || kind != m_kind || count != m_boundary) return;
        m_held = true;
        m_changed.wait(lock, [this] { return !m_holding; });
        m_held = false;
        m_changed.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    ops::Kind m_kind = ops::Kind::Import;
    int m_boundary = 0;
    bool m_holding = false;
    bool m_held = false;
    std::map<ops::Kind, int> m_counts;
    std::vector<ops::Kind> m_seen;
};

// A survey file: one row per (student, question 1..3), students named `prefix`0, 1, ...
// in year group `year`.
inline QByteArray surveyFile(const QByteArray& prefix, int students, const QByteArray& year = "7") {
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
inline QString importedText(int students) {
    return QStringLiteral("Imported %1 rows: %2 students on 1 Mar 2024.")
        .arg(3 * students)
        .arg(students);
}

class OperationsFixture : public ::testing::Test {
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
        m_picker.queueFile(QStringLiteral("before.csv"), surveyFile("Old", 2, "9"));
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
        m_picker.queueFile(QString::fromLatin1(prefix) + ".csv", surveyFile(prefix, students));
        click(QStringLiteral("Import Raw Data"));
    }
    // Confirms "Clear All Data" on the data management screen, which must be on top.
    void clearAll() {
        ASSERT_EQ(stack()->top(), m_dataPage);
        const std::size_t asked = m_dialogs.asked.size();
        click(QStringLiteral("Clear All Data"));
        ASSERT_EQ(m_dialogs.asked.size(), asked + 1);
        EXPECT_EQ(m_dialogs.asked.back().action, QStringLiteral("Yes, clear everything"));
    }
    BatchGate& gate() {
        if (!m_gate) m_gate = std::make_unique<BatchGate>();
        return *m_gate;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<MyApp> m_window;
    DataManagementPage* m_dataPage = nullptr;
    // One queued file for each import.
    testsupport::Installed<testsupport::FakeFilePicker> m_picker;
    // Every clear is confirmed.
    testsupport::Installed<testsupport::PresetDialogs> m_dialogs{true};
    std::unique_ptr<BatchGate> m_gate;
    qsizetype m_before = 0;
};

}  // namespace optest
