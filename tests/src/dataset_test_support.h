#pragma once
// Shared by the dataset tests: a store in a temporary directory with the program's four
// boxes, survey rows made in code and a screen to start operations from. Their file
// dialog doubles are in support/dialog_doubles.h.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/app_startup.h"
#include "datasets/data_by_name.h"
#include "datasets/data_by_name_aggregated.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "record/survey_response.h"
#include "store/file.h"
#include "support/dialog_doubles.h"
#include "support/faulty_file_system.h"
#include "support/wait_for.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"
#include "ui/page.h"
#include "ui/page_stack.h"

namespace dataset_test {

// An import's kept summary ("Import of a.csv and b.csv at 12:31:05 PM", then one line per
// file, then the closing from "Imported ..." on with its failure lines), as a note panel
// or a message bar shows it, split into its parts. `files` is empty when `text` is none.
struct KeptSummary {
    QString files;  // as the heading names them
    QStringList fileLines;
    QString closing;
};
inline KeptSummary keptSummary(const QString& text) {
    static const QRegularExpression heading(
        QStringLiteral("^Import of (.+) at \\d{1,2}:\\d\\d:\\d\\d [AP]M$"));
    QStringList lines = text.split(QLatin1Char('\n'));
    const QRegularExpressionMatch m = heading.match(lines.takeFirst());
    if (!m.hasMatch()) return {};
    qsizetype closingAt = 0;
    while (closingAt < lines.size() && !lines[closingAt].startsWith(QLatin1String("Imported ")))
        ++closingAt;
    if (closingAt == lines.size()) return {};
    return {m.captured(1), lines.mid(0, closingAt), lines.mid(closingAt).join(QLatin1Char('\n'))};
}

// The message bars with an import's kept summary opened up: its file lines and its closing
// each in the summary's place, as separate bars used to say them. `noteFiles` are the files
// its heading must name; with none, no bar may be a kept summary.
inline QStringList summaryOpened(const QStringList& bars, const QString& noteFiles) {
    QStringList out;
    int summaries = 0;
    for (const QString& bar : bars) {
        const KeptSummary kept = keptSummary(bar);
        if (kept.files.isEmpty()) {
            out << bar;
            continue;
        }
        ++summaries;
        EXPECT_EQ(kept.files, noteFiles) << bar.toStdString();
        out << kept.fileLines << kept.closing;
    }
    EXPECT_EQ(summaries, noteFiles.isEmpty() ? 0 : 1) << bars.join(" | ").left(2000).toStdString();
    return out;
}

// One survey row; the names and the minute of the response time vary per test.
struct RowSpec {
    QString first = QStringLiteral("Ann");
    std::optional<QString> middle;
    QString last = QStringLiteral("Lee");
    QString question = QStringLiteral("1");
    QString answer = QStringLiteral("A lot");
    std::optional<std::int64_t> bees;
    std::optional<QString> yearGroup = QStringLiteral("7");
    std::optional<QString> sex = QStringLiteral("Female");
    std::optional<QString> school = QStringLiteral("Hill School");
    std::int64_t minute = 0;  // minutes after 2024-03-05 09:00 UTC
};

// A row answering `question` with `answer`; the other fields keep their defaults.
inline RowSpec answerRow(const char* question, const char* answer,
                         std::optional<std::int64_t> bees = std::nullopt, std::int64_t minute = 0) {
    RowSpec s;
    s.question = QString::fromLatin1(question);
    s.answer = QString::fromLatin1(answer);
    s.bees = bees;
    s.minute = minute;
    return s;
}

inline SurveyResponsePtr makeRow(const RowSpec& s) {
    SurveyResponseFields r;
    r.questionId = s.question;
    r.answer = s.answer;
    r.school = s.school;
    r.yearGroup = s.yearGroup;
    r.firstName = s.first;
    r.middleName = s.middle;
    r.lastName = s.last;
    r.sex = s.sex;
    r.beesScore = s.bees;
    r.responseTime = store::DateTime{(1709629200LL + s.minute * 60) * 1000000LL, true};
    r.responseTimeType = QStringLiteral("Submitted");
    return std::make_shared<SurveyResponse>(r);
}

inline std::vector<SurveyResponsePtr> makeRows(const std::vector<RowSpec>& specs) {
    std::vector<SurveyResponsePtr> rows;
    for (const RowSpec& s : specs) rows.push_back(makeRow(s));
    return rows;
}

// The program's store in a fresh temporary directory, all four boxes open; and a page in
// a page stack to start operations from.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ui::MessageBarHost::setDisplayMs(1);
        appStore().closeAll();
        appStore().setHomeDirectory(m_dir.path().toStdString());
        openBoxes();
        m_stack = std::make_unique<ui::PageStack>();
        m_stack->resize(1000, 700);
        m_page = new ui::Page(QStringLiteral("Average (by Name)"));
        m_stack->push(m_page);
    }
    void TearDown() override {
        // Let operations still under way finish within this test's store.
        ops::runner().waitUntilIdle(kHangAfterMs);
        QThreadPool::globalInstance()->waitForDone();
        settle(50);
        m_stack.reset();
        appStore().closeAll();
    }

    static void openBoxes() {
        appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
        appStore().openBox(boxes::kAveragedDataName);
        appStore().openBox(boxes::kAveragedDataCode);
        appStore().openBox(boxes::kAggregatedDataName);
    }
    // Closes every box and opens them again, as a restart of the program would.
    static void reopenStore() {
        appStore().closeAll();
        openBoxes();
    }

    static void importRows(const std::vector<RowSpec>& specs) {
        for (const SurveyResponsePtr& r : makeRows(specs)) surveyBox().add(store::RecordPtr(r));
    }

    // Builds the averaged, then the aggregated dataset through the real operations.
    void createDatasets() const {
        ASSERT_EQ(runUntilMessage([this] { createAveragedDataByName(m_page); }),
                  QStringLiteral("Averaged data (by name) created successfully!"));
        ASSERT_EQ(runUntilMessage([this] { createAggregatedDataByName(m_page); }),
                  QStringLiteral("Aggregated data (by year) created successfully!"));
    }

    // Waits until a screen's data are in: screens load off the UI thread.
    static bool waitLoaded(const ui::Page* page) {
        return waitFor([page] { return !page->isLoading(); });
    }
    // Pushes a screen and waits until its data are in.
    template <class Page>
    Page* pushLoaded(Page* page) const {
        m_stack->push(page);
        waitLoaded(page);
        return page;
    }

    // Every message bar asked for in the window so far.
    QStringList messages() const { return ui::MessageBarHost::of(m_stack.get())->history(); }

    // Starts an operation and runs the event loop until it asked for a message bar (they
    // finish asynchronously); returns the last new message, or an empty text on time-out.
    template <class Start>
    QString runUntilMessage(Start start, int timeoutMs = kHangAfterMs) const {
        const qsizetype before = messages().size();
        start();
        QDeadlineTimer deadline(timeoutMs);
        while (messages().size() == before && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        return messages().size() > before ? messages().last() : QString();
    }
    // Starts an operation that reports on its way and runs the event loop until it asked for
    // `closing`; returns every message it asked for, `closing` last (or all so far on
    // time-out). Its messages come one by one, so the first is not yet the end.
    template <class Start>
    QStringList runUntilClosing(Start start, const QString& closing) const {
        const qsizetype before = messages().size();
        start();
        waitFor([&] { return messages().mid(before).contains(closing); });
        return messages().mid(before);
    }
    // Runs the event loop until a message bar starting with one of the texts was asked for
    // (at any time during the test); returns that message or an empty text.
    QString waitForMessage(const QStringList& prefixes, int timeoutMs = kHangAfterMs) const {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            for (const QString& m : messages()) {
                for (const QString& p : prefixes) {
                    if (m.startsWith(p)) return m;
                }
            }
            QThread::msleep(1);
        }
        return {};
    }
    // Lets queued work run for a while (for checks that nothing is shown).
    static void settle(int ms = 300) {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ui::PageStack> m_stack;
    ui::Page* m_page = nullptr;  // owned by m_stack
};

}  // namespace dataset_test

namespace dataset_test {

// The platform's files, except that writes to the data file of box `boxFile` (its name in
// lower case) throw once `allowedWrites` of them have gone through.
inline std::shared_ptr<store::FileSystem> failingWrites(const std::string& boxFile,
                                                        int allowedWrites) {
    auto fs = std::make_shared<storetest::FaultyFileSystem>();
    fs->faults->pathSuffix = boxFile + ".box";
    fs->faults->writesLeft = allowedWrites;
    return fs;
}

// Reopens one box of the program's store through the given file access (the platform's
// again when null).
inline void reopenBoxWith(const char* name, std::shared_ptr<store::FileSystem> fs) {
    appStore().box(name).close();
    appStore().setFileSystem(fs ? std::move(fs) : store::nativeFileSystem());
    appStore().openBox(name);
    appStore().setFileSystem(store::nativeFileSystem());
}

// The whole window at 1280 x 800 on a fresh store in `dir`, shown and exposed, with
// message bars that do not linger; null (and a test failure) when the store cannot open.
inline std::unique_ptr<MyApp> showWindowOnNewStore(const QString& dir) {
    ui::MessageBarHost::setDisplayMs(1);
    appStore().closeAll();
    if (const auto error = openStore(dir)) {
        ADD_FAILURE() << error->toStdString();
        return nullptr;
    }
    auto window = std::make_unique<MyApp>();
    window->resize(1280, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

}  // namespace dataset_test
