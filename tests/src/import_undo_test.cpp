// Taking an import back: it removes only rows that import stored and that are still
// stored, whatever happened in between (a deletion and its compaction, a restart, Clear All
// Data); Import History counts what is left of each import; a damaged or hostile history
// file is set aside and named, never trusted.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "app/app_startup.h"
#include "datasets/app_reset.h"
#include "datasets/dataset_state.h"
#include "datasets/deletion_before_date.h"
#include "datasets/import_history.h"
#include "datasets/response_fingerprints.h"
#include "datasets/survey_deletion.h"
#include "import_test_support.h"
#include "record/student_name.h"
#include "record/survey_response.g.h"
#include "screens/import_history_page.h"
#include "store/scripted_file_system.h"
#include "student_test_support.h"
#include "support/dialog_doubles.h"

namespace {

// A survey file with `rows` rows of each student (last name "Pupil"), on one morning.
QByteArray surveyCsv(const std::vector<std::pair<const char*, int>>& students,
                     const char* day = "2024-07-03") {
    QByteArray csv =
        "QuestionId,Answer,School,YearGroup,FirstName,MiddleName,LastName,Sex,BeesScore,"
        "ResponseTime,ResponseTimeType\n";
    for (const auto& [name, rows] : students) {
        for (int q = 0; q < rows; ++q) {
            csv += QStringLiteral(
                       "%1,A lot,Oak School,9,%2,,Pupil,Female,4,"
                       "%3T08:00:%4Z,Submitted\n")
                       .arg(q + 1)
                       .arg(QString::fromLatin1(name), QString::fromLatin1(day))
                       .arg(q, 2, 10, QLatin1Char('0'))
                       .toUtf8();
        }
    }
    return csv;
}

QStringList storedFirstNames() {
    QStringList out;
    for (const store::Value& v : surveyBox().values())
        out << v.ifRecord<SurveyResponse>()->firstName().value_or(QString());
    return out;
}

class ImportUndoTest : public import_test::ImportTest {
protected:
    void importFile(const char* name, const std::vector<std::pair<const char*, int>>& students,
                    const char* day = "2024-07-03") {
        m_picker.queueFile(QString::fromLatin1(name), surveyCsv(students, day));
        runImport();
    }
    // Removes the rows of the history's entry `index` (newest first) through the screen.
    QString undo(std::size_t index) {
        auto* page = pushLoaded(new ImportHistoryPage);
        const QList<QPushButton*> buttons =
            page->findChildren<QPushButton*>(QStringLiteral("RemoveImport"));
        if (static_cast<std::size_t>(buttons.size()) <= index) return {};
        const QString text = runUntilMessage([&] { buttons[static_cast<int>(index)]->click(); });
        m_stack->pop();
        return text;
    }
};

}  // namespace

// The rows of a deleted student leave a gap in the keys; after the compaction and a
// restart the next import must not be handed those keys, or taking back the first import
// would take its rows too.
TEST_F(ImportUndoTest, TakingAnImportBackNeverReachesALaterImportsRows) {
    testsupport::Installed<testsupport::PresetDialogs> answer(true);
    importFile("a.csv", {{"Ann", 3}, {"Zed", 2}});
    ASSERT_EQ(surveyBox().length(), 5u);

    RowSelection zed;
    const student_name::Matcher same(QStringLiteral("Zed Pupil"));
    zed.match = [same](const SurveyResponse& r) { return same(r); };
    EXPECT_EQ(runUntilMessage([&] {
                  startSurveyDeletion(m_page, std::move(zed), [](const DeletionOutcome& o) {
                      return QStringLiteral("Deleted %1.").arg(o.rows);
                  });
              }),
              "Deleted 2.");

    reopenStore();  // a restart: the box's own highest key is now 2
    importFile("c.csv", {{"Cy", 2}});
    EXPECT_EQ(storedFirstNames(), (QStringList{"Ann", "Ann", "Ann", "Cy", "Cy"}));

    // The history counts what is left of each import.
    auto* page = pushLoaded(new ImportHistoryPage);
    ASSERT_EQ(page->records().size(), 2u);
    EXPECT_EQ(page->records()[0].files, QStringList{"c.csv"});
    EXPECT_EQ(page->stillStored(), (std::vector<qint64>{2, 3}));
    const QList<QLabel*> counts = page->findChildren<QLabel*>(QStringLiteral("ImportRows"));
    ASSERT_EQ(counts.size(), 2);
    EXPECT_EQ(counts[0]->text(), "2 rows stored");
    EXPECT_EQ(counts[1]->text(), "3 of 5 rows still stored");
    m_stack->pop();

    answer.asked.clear();
    const QString done = undo(1);
    EXPECT_TRUE(done.startsWith("Deleted 3 answers of the import of ")) << done.toStdString();
    ASSERT_EQ(answer.asked.size(), 1u);
    EXPECT_TRUE(answer.asked[0].text.startsWith("Delete the 3 answers that the import of "))
        << answer.asked[0].text.toStdString();
    EXPECT_EQ(storedFirstNames(), (QStringList{"Cy", "Cy"}));
    ASSERT_EQ(ImportHistory::load().size(), 1u);
    EXPECT_EQ(ImportHistory::load()[0].files, QStringList{"c.csv"});
}

// Clear All Data keeps the keys handed out as used: an entry that survived it (the clear
// cut short before the history went) matches nothing of the next import.
TEST_F(ImportUndoTest, AnEntryLeftByAnInterruptedClearMatchesNothingAfterwards) {
    testsupport::Installed<testsupport::PresetDialogs> answer(true);
    importFile("a.csv", {{"Ann", 3}});
    const ImportHistoryFile before = ImportHistory::read();
    ASSERT_EQ(before.nextKey, 3);
    // The boxes are emptied; a crash follows before the history is emptied.
    ASSERT_FALSE(softClearStoreData(appStore()));
    reopenStore();
    importFile("b.csv", {{"Bea", 2}});
    ASSERT_EQ(ImportHistory::load().size(), 2u);
    EXPECT_EQ(ImportHistory::load()[0].keys, (std::vector<KeyRange>{{3, 4}}));

    auto* page = pushLoaded(new ImportHistoryPage);
    EXPECT_EQ(page->stillStored(), (std::vector<qint64>{2, 0}));
    const QList<QPushButton*> buttons =
        page->findChildren<QPushButton*>(QStringLiteral("RemoveImport"));
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_FALSE(buttons[1]->isEnabled());  // nothing of it is left to take back
    m_stack->pop();
    EXPECT_EQ(storedFirstNames(), (QStringList{"Bea", "Bea"}));
}

// A history file is read only when it holds the history's own form; otherwise it is set
// aside under a name of its own, the screen says so, and imports go on with a new one.
TEST_F(ImportUndoTest, ADamagedHistoryFileIsSetAsideAndNamed) {
    const char* contents[] = {
        "not json",
        R"({"nextKey":5,"imports":[{"id":"a","rows":2,"keys":[[0,1]]},)"
        R"({"id":"a","rows":2,"keys":[[2,3]]}]})",                         // the same id twice
        R"({"nextKey":5,"imports":[{"id":"","rows":2,"keys":[[0,1]]}]})",  // no id
        R"({"nextKey":9,"imports":[{"id":"a","rows":4,"keys":[[0,3]]},)"
        R"({"id":"b","rows":2,"keys":[[3,4]]}]})",                                   // overlapping
        R"({"nextKey":2,"imports":[{"id":"a","rows":4,"keys":[[0,3]]}]})",           // past nextKey
        R"({"nextKey":9,"imports":[{"id":"a","rows":1,"keys":[[0,4294967295]]}]})",  // count
        R"([{"id":"a","rows":2,"keys":[[1,0]]}])",  // a backwards range
    };
    for (const char* content : contents) {
        SCOPED_TRACE(content);
        for (const QString& f : QDir(m_dir.path()).entryList({"korvela-imports.json*"}))
            QFile::remove(m_dir.filePath(f));
        {
            QFile f(ImportHistory::filePath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        EXPECT_THROW(ImportHistory::read(), DamagedImportHistory);
        auto* page = pushLoaded(new ImportHistoryPage);
        EXPECT_TRUE(page->records().empty());
        auto* notice = page->findChild<QLabel*>(QStringLiteral("HistoryNotice"));
        ASSERT_NE(notice, nullptr);
        EXPECT_TRUE(notice->text().startsWith(
            QStringLiteral("The import history \"%1\" was damaged, so it was set aside as \"")
                .arg(QDir::toNativeSeparators(ImportHistory::filePath()))))
            << notice->text().toStdString();
        m_stack->pop();
        EXPECT_FALSE(QFile::exists(ImportHistory::filePath()));
        const QStringList aside = QDir(m_dir.path()).entryList({"korvela-imports.json.damaged-*"});
        ASSERT_EQ(aside.size(), 1);
        QFile kept(m_dir.filePath(aside[0]));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray(content));  // kept unchanged, for a look
    }
}

// A range as wide as the keys go is counted and taken back by the keys the box holds, not
// key by key (which would hold the store for minutes).
TEST_F(ImportUndoTest, AWideRangeIsCountedAndRemovedByTheKeysHeld) {
    testsupport::Installed<testsupport::PresetDialogs> answer(true);
    importFile("a.csv", {{"Ann", 2}});
    ImportHistoryFile history;
    history.nextKey = qint64{UINT32_MAX} + 1;
    history.records.push_back({QStringLiteral("wide"),
                               QDateTime::currentDateTimeUtc(),
                               {QStringLiteral("wide.csv")},
                               qint64{UINT32_MAX} + 1,
                               {{0, UINT32_MAX}}});
    ImportHistory::write(history);
    auto* page = pushLoaded(new ImportHistoryPage);
    EXPECT_EQ(page->stillStored(), std::vector<qint64>{2});
    m_stack->pop();
    EXPECT_TRUE(undo(0).startsWith("Deleted 2 answers of the import of "));
    EXPECT_EQ(surveyBox().length(), 0u);
}

// The rows went; only the history could not be written afterwards. The message says the
// rows went, and the entry left behind matches nothing from now on.
TEST_F(ImportUndoTest, AHistoryThatCannotBeWrittenAfterTheRowsWentIsNotAFailure) {
    testsupport::Installed<testsupport::PresetDialogs> answer(true);
    importFile("a.csv", {{"Ann", 2}});
    auto* page = pushLoaded(new ImportHistoryPage);
    auto* button = page->findChild<QPushButton*>(QStringLiteral("RemoveImport"));
    ASSERT_NE(button, nullptr);
    // The history file turns into a folder: it can be neither read nor replaced.
    ASSERT_TRUE(QFile::remove(ImportHistory::filePath()));
    ASSERT_TRUE(QDir().mkpath(ImportHistory::filePath()));
    const QString text = runUntilMessage([&] { button->click(); });
    EXPECT_TRUE(text.startsWith("Deleted 2 answers of the import of ")) << text.toStdString();
    EXPECT_TRUE(text.contains("The import stays listed in Import History with no rows: "))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Failed")) << text.toStdString();
    EXPECT_EQ(surveyBox().length(), 0u);
}

namespace {

enum class Erasure { Student, BeforeDay, Undo, Clear };

// Every file of the store folder that holds `bytes`.
QStringList filesHolding(const QString& folder, const QByteArray& bytes) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes)) out << name;
    }
    return out;
}

}  // namespace

// A child process runs each kind of erasure on the store's files and is stopped where the
// table says (it hands the moment through a pipe, then waits to be killed); the program
// then starts on those files. The history and the boxes agree, no row of another import
// is gone, no later import's row can be taken for the first import's, and once a deletion
// had written its rows away, no byte of them is left in any file of the folder.
TEST_F(ImportUndoTest, AKillAtAnyStepOfAnErasureIsFinishedOrHarmlessAtTheNextStart) {
    struct Point {
        const char* name;
        Erasure erasure;
        const char* op;  // a file operation to stop at, or nullptr: between the two steps
        const char* pathPart;
        bool torn;
    };
    const Point points[] = {
        {"student: in the write of the deletion frames", Erasure::Student, "write",
         "surveyresponses.box", true},
        {"student: before the rows' compaction is renamed", Erasure::Student, "rename",
         "surveyresponses.boxc", false},
        {"student: before the averaged compaction is renamed", Erasure::Student, "rename",
         "averageddataname.boxc", false},
        {"day: before the rows' compaction is renamed", Erasure::BeforeDay, "rename",
         "surveyresponses.boxc", false},
        {"day: before the averaged box is compacted", Erasure::BeforeDay, "open",
         "averageddataname.boxc", false},
        {"undo: in the write of the deletion frames", Erasure::Undo, "write", "surveyresponses.box",
         true},
        {"undo: before the rows' compaction is renamed", Erasure::Undo, "rename",
         "surveyresponses.boxc", false},
        {"undo: after the rows went, before the history entry", Erasure::Undo, nullptr, "", false},
        {"clear: after the boxes, before the history", Erasure::Clear, nullptr, "", false},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(p.name);
        testsupport::Installed<testsupport::PresetDialogs> answer(true);
        appStore().closeAll();
        for (const QString& f : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(f));
        openBoxes();
        DatasetState::instance().reload();
        StoredFingerprints::instance().invalidate();
        importFile("a.csv", {{"Kimzor", 4}}, "2023-07-03");
        importFile("b.csv", {{"Lou", 4}});
        ASSERT_NO_FATAL_FAILURE(createDatasets());
        const std::vector<ImportRecord> history = ImportHistory::load();
        ASSERT_EQ(history.size(), 2u);
        const ImportRecord first = history[1];
        ASSERT_TRUE(filesHolding(m_dir.path(), "Kimzor").contains("averageddataname.box"));
        appStore().closeAll();

        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            const auto stopHere = [&] {
                const char c = 'k';
                if (write(pipeFds[1], &c, 1) != 1) _exit(4);
                for (;;) pause();
            };
            store::Store s;
            s.registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
            s.setLogSink([](std::string_view) {});
            auto fs = std::make_shared<storetest::ScriptedFileSystem>();
            if (p.op) fs->onNthCall(p.op, p.pathPart, 0, p.torn, stopHere);
            s.setFileSystem(fs);
            s.setHomeDirectory(m_dir.path().toStdString());
            const QString historyPath = m_dir.filePath(QLatin1String(ImportHistory::kFileName));
            try {
                s.openBox(boxes::kSurveyResponses, surveyResponseType());
                s.openBox(boxes::kAveragedDataName);
                s.openBox(boxes::kAveragedDataCode);
                s.openBox(boxes::kAggregatedDataName);
                RowSelection rows;
                const student_name::Matcher same(QStringLiteral("Kimzor Pupil"));
                switch (p.erasure) {
                    case Erasure::Student:
                        rows.match = [same](const SurveyResponse& r) { return same(r); };
                        rows.averagedKey = [same](const QString& k) { return same.matchesName(k); };
                        SurveyDeletion(std::move(rows)).run(s);
                        break;
                    case Erasure::BeforeDay:
                        SurveyDeletion(rowsAnsweredBefore(QDate(2024, 1, 1))).run(s);
                        break;
                    case Erasure::Undo:
                        rows.keys = first.keys;
                        SurveyDeletion(std::move(rows)).run(s);
                        if (!p.op) stopHere();
                        ImportHistory::remove(first.id, historyPath);
                        break;
                    case Erasure::Clear:
                        static_cast<void>(softClearStoreData(s));
                        stopHere();
                        break;
                }
            } catch (...) {
                _exit(3);
            }
            _exit(5);  // never reached the stopping point
        }
        close(pipeFds[1]);
        char c = 0;
        const bool reached = read(pipeFds[0], &c, 1) == 1;
        close(pipeFds[0]);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(reached);

        // The next start.
        StoredFingerprints::instance().invalidate();
        openBoxes();
        afterStoreOpened(appStore());
        const QStringList names = storedFirstNames();
        const auto kims = names.count("Kimzor");
        if (p.erasure == Erasure::Clear) {
            EXPECT_TRUE(names.isEmpty());
        } else {
            EXPECT_EQ(names.count("Lou"), 4);  // nothing of the other import went
            EXPECT_LE(kims, 4);                // each row whole or gone
        }
        if (!p.torn) {
            EXPECT_EQ(kims, 0);
            // Written away: no byte of the student in any file of the folder.
            EXPECT_EQ(filesHolding(m_dir.path(), "Kimzor"), QStringList());
            EXPECT_FALSE(deletionPending(appStore()));
        }
        // The history agrees with the boxes: whatever is left of the first import's entry
        // counts only its own rows.
        auto* page = pushLoaded(new ImportHistoryPage);
        for (std::size_t i = 0; i < page->records().size(); ++i) {
            const ImportRecord& r = page->records()[i];
            const qint64 expected =
                r.files == QStringList{"a.csv"}
                    ? kims
                    : (r.files == QStringList{"b.csv"} && p.erasure != Erasure::Clear ? 4 : 0);
            EXPECT_EQ(page->stillStored()[i], expected) << r.files.join(",").toStdString();
        }
        m_stack->pop();

        // A later import is never taken for the first one's rows.
        importFile("c.csv", {{"Cy", 2}});
        RowSelection again;
        again.keys = first.keys;
        const DeletionOutcome out = SurveyDeletion(std::move(again)).run(appStore());
        EXPECT_EQ(out.rows, kims);
        EXPECT_EQ(storedFirstNames().count("Cy"), 2);
    }
}
