// Deleting one student's rows, the rows before a day, and an import's rows: which rows go
// (as the charts match names and date them), that nothing of them stays in a data file
// or a kept-aside damaged tail, that Clear All Data wins, and that a kill at any point
// leaves a store that a second run finishes.
#include "datasets/survey_deletion.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "dataset_test_support.h"
#include "datasets/app_reset.h"
#include "datasets/dataset_state.h"
#include "datasets/deletion_before_date.h"
#include "datasets/import_history.h"
#include "import_test_support.h"
#include "operations/durable_files.h"
#include "record/student_name.h"
#include "record/survey_response.g.h"
#include "screens/data_management_page.h"
#include "screens/delete_before_date_dialog.h"
#include "screens/import_history_page.h"
#include "screens/my_data_page.h"
#include "screens/select_name_page.h"
#include "screens/student_deletion.h"
#include "store/scripted_file_system.h"
#include "student_test_support.h"
#include "support/dialog_doubles.h"
#include "support/zone_scope.h"
#include "ui/card_list.h"

namespace {

using testsupport::ZoneScope;

using dataset_test::StoreTest;
using student_test::Row;

// Builds one answer row. The middle name is optional because a missing middle and an empty one are
// different inputs, and the matching test stores both. Rows made without a time all share the same
// UTC instant, so tests that vary only the names never depend on dates.
Row named(const char* first, std::optional<QString> middle, const char* last,
          const char* time = "2024-03-05T09:07:02.000Z") {
    Row r;
    r.first = QString::fromUtf8(first);
    r.middle = std::move(middle);
    r.last = QString::fromUtf8(last);
    r.time = QString::fromLatin1(time);
    return r;
}

// Display names of all rows, in the order the box returns its values, so comparisons against it
// check order as well as content. Each value must be a SurveyResponse, since the record pointer is
// dereferenced directly.
QStringList storedNames() {
    QStringList out;
    for (const store::Value& v : surveyBox().values())
        out << student_name::displayName(*v.ifRecord<SurveyResponse>());
    return out;
}

// Raw bytes of a file, used to search for leftover names. A file that cannot be opened reads as
// empty, so a check that a name is absent also holds for a missing file; pair it with a check that
// other rows survived, or that the name was there before.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the deletion directly on the given store, with no page, confirmation or background writer,
// which is why the child process of the kill test can use it on its own store. One matcher serves
// both halves of the selection: survey rows are matched by their record, averaged records by the
// text of their key.
DeletionOutcome deleteStudent(store::Store& s, const QString& name) {
    const student_name::Matcher same(name);
    RowSelection rows;
    rows.match = [same](const SurveyResponse& r) { return same(r); };
    rows.averagedKey = [same](const QString& key) { return same.matchesName(key); };
    return SurveyDeletion(std::move(rows)).run(s);
}

// Holds the writer of a kind at one of its batch boundaries until released.
class Gate {
public:
    // The hook blocks whichever thread reaches the batch boundary. Boundaries count from 1 and
    // only for the chosen kind: the kind is tested first, so a batch of another kind does not
    // advance the count. With boundary 2 the first call gives 1 and passes, the second gives 2 and
    // waits, and later calls pass because the count has moved on.
    Gate(ops::Kind kind, int boundary) : m_kind(kind), m_boundary(boundary) {
        ops::runner().setBatchHook([this](ops::Kind k) {
            std::unique_lock lock(m_mutex);
            if (k != m_kind || ++m_seen != m_boundary) return;
            m_held = true;
            m_cv.wait(lock, [this] { return m_released; });
        });
    }
    // Releasing comes first so that a test that leaves early does not strand the writer in its
    // wait. The hook captures this object, so it must be taken out before the mutex and condition
    // variable are destroyed.
    ~Gate() {
        release();
        ops::runner().setBatchHook({});
    }
    // Polled from the test's thread while the writer waits. The wait gives up the mutex, so this
    // call does not block on a held writer.
    bool held() {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    // The flag is set under the mutex and tested by the wait's predicate, so a release that comes
    // before the writer reaches its boundary is not lost: the writer then passes without stopping.
    // Calling it twice is harmless, which the destructor relies on.
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    ops::Kind m_kind;
    int m_boundary;
    // Guarded by m_mutex, like the two flags below, because the hook and the test may run on
    // different threads.
    int m_seen = 0;
    bool m_held = false;
    bool m_released = false;
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

class SurveyDeletionTest : public StoreTest {
protected:
    QString boxPath(const char* base) const { return m_dir.filePath(QString::fromLatin1(base)); }
};

}  // namespace

// Runs each spelling of a name against the same six rows and two averaged records, and checks that
// exactly one student, or nobody, is taken. A part of a name, such as the first name alone, must
// match nothing.
TEST_F(SurveyDeletionTest, StudentsAreMatchedAsTheChartsMatchThem) {
    struct Case {
        const char* given;
        qint64 deleted;
        QStringList left;
    };
    // The six rows as displayed, in the order they are added below. Outer spaces are gone from the
    // third row's names, while the letter case of the second is kept, so a changed case in the box
    // would show.
    const QStringList everyone = {"Anna Smith",       "anna smith",       "Anna Smith",
                                  "Anna Marie Smith", "Anna Marie Smith", "Ben Smith"};
    const Case cases[] = {
        // Case and spaces do not matter; the middle name tells two students apart.
        {"Anna Smith", 3, {"Anna Marie Smith", "Anna Marie Smith", "Ben Smith"}},
        {"  ANNA   smith ", 3, {"Anna Marie Smith", "Anna Marie Smith", "Ben Smith"}},
        {"Anna  Smith", 3, {"Anna Marie Smith", "Anna Marie Smith", "Ben Smith"}},
        {"anna marie SMITH", 2, {"Anna Smith", "anna smith", "Anna Smith", "Ben Smith"}},
        {"Marie Smith", 0, everyone},
        {"Anna", 0, everyone},
    };
    // Both boxes are emptied and filled again for each spelling, so no case sees what an earlier
    // one deleted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        surveyBox().clear();
        dynamicBox(boxes::kAveragedDataName).clear();
        student_test::addRows(
            {named("Anna", std::nullopt, "Smith"), named("anna", QStringLiteral(""), "smith"),
             named(" Anna ", std::nullopt, "  Smith"),
             named("Anna", QStringLiteral("Marie"), "Smith"),
             named("Anna", QStringLiteral("Marie"), "Smith"), named("Ben", std::nullopt, "Smith")});
        // The averaged records under their full-name keys.
        dynamicBox(boxes::kAveragedDataName)
            .putAll({{store::Key::text("Anna  Smith"), store::Value(store::Map{})},
                     {store::Key::text("Anna Marie Smith"), store::Value(store::Map{})}});

        const DeletionOutcome out = deleteStudent(appStore(), QString::fromUtf8(c.given));
        EXPECT_EQ(out.rows, c.deleted);
        EXPECT_EQ(storedNames(), c.left);
        EXPECT_TRUE(out.notCompacted.isEmpty());
        // The expected row count also tells which student was meant. A count of 3 is Anna without
        // a middle name, so only the key with two spaces, where the middle name would stand, may
        // go; 2 is Anna Marie, so only her key goes; 0 leaves both. The averaged count must
        // therefore be 1, 1 or 0.
        const bool annaGone =
            !dynamicBox(boxes::kAveragedDataName).containsKey(store::Key::text("Anna  Smith"));
        const bool marieGone =
            !dynamicBox(boxes::kAveragedDataName).containsKey(store::Key::text("Anna Marie Smith"));
        EXPECT_EQ(annaGone, c.deleted == 3);
        EXPECT_EQ(marieGone, c.deleted == 2);
        EXPECT_EQ(out.averaged, (annaGone ? 1 : 0) + (marieGone ? 1 : 0));
    }
}

// Deleting rows is not enough if their bytes stay in a file, so this test reads the raw files
// before and after. It also checks that the folder is flushed, that the damaged copies are
// removed, and that the other student's rows can still be read from disk.
TEST_F(SurveyDeletionTest, TheDataFilesHoldNoTraceOfTheStudentAfterwardsNorDoDamagedCopies) {
    std::vector<Row> rows;
    // The two students alternate, so the deleted rows lie between rows that must survive, and the
    // file cannot be cleaned by cutting off one end.
    for (int i = 0; i < 40; ++i) {
        rows.push_back(named("Zyxwv", std::nullopt, "Quillon", "2024-03-05T09:07:02.000Z"));
        rows.push_back(named("Other", std::nullopt, "Pupil", "2024-03-05T09:07:02.000Z"));
    }
    student_test::addRows(rows);
    dynamicBox(boxes::kAveragedDataName)
        .put(store::Key::text("Zyxwv  Quillon"),
             store::Value(store::Map{{store::Value("First Name"), store::Value("Zyxwv")}}));
    // Two kept-aside tails of an earlier repair: one holds the student; the other seems not
    // to, but nothing in a damaged tail can be trusted to say so. Both go.
    const QString withStudent = boxPath("surveyresponses.box.damaged-20240101T000000");
    const QString without = boxPath("surveyresponses.box.damaged-20240101T000000-1");
    {
        QFile a(withStudent), b(without);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
        // The length is given because the text holds zero bytes: 2 leading bytes, 5 for the first
        // name, 2 zeros and 7 for the last name make 16. Without it the array would stop at the
        // first zero, after 7 bytes, and the last name would be missing.
        a.write(QByteArray("\x01\x02Zyxwv\x00\x00Quillon", 16));
        b.write("Other Pupil");
    }
    // Shows that the name is readable as plain bytes in the data file. Without this, the absence
    // checks after the deletion would prove nothing.
    ASSERT_TRUE(fileBytes(boxPath("surveyresponses.box")).contains("Quillon"));

    // The scripted file system is installed only around the deletion, so the recorded calls belong
    // to it alone, and it is taken out again before anything is checked.
    auto files = std::make_shared<storetest::ScriptedFileSystem>();
    setAppFileSystem(files);
    const DeletionOutcome out = deleteStudent(appStore(), QStringLiteral("Zyxwv Quillon"));
    setAppFileSystem(nullptr);
    // The removal is on the device once the folder that listed the copies is.
    const std::vector<std::string> syncs = files->callsWith("syncdir");
    ASSERT_FALSE(syncs.empty());
    for (const std::string& sync : syncs)
        EXPECT_EQ(sync, "syncdir " + QDir::toNativeSeparators(m_dir.path()).toStdString());
    EXPECT_EQ(out.rows, 40);
    EXPECT_EQ(out.averaged, 1);
    EXPECT_EQ(out.damagedCopies, 2);
    EXPECT_FALSE(QFile::exists(withStudent));
    EXPECT_FALSE(QFile::exists(without));
    for (const char* file : {"surveyresponses.box", "averageddataname.box"}) {
        SCOPED_TRACE(file);
        const QByteArray bytes = fileBytes(boxPath(file));
        EXPECT_FALSE(bytes.contains("Quillon"));
        EXPECT_FALSE(bytes.contains("Zyxwv"));
    }
    // The compaction file must not be left beside the finished data file, since it would be one
    // more file holding survey rows.
    EXPECT_FALSE(QFile::exists(boxPath("surveyresponses.boxc")));
    // The other student's rows are whole after a restart.
    reopenStore();
    EXPECT_EQ(storedNames(), QStringList(40, QStringLiteral("Other Pupil")));
}

// Each kind of deletion takes the averaged records of the students it leaves with no rows,
// says why the datasets are out of date, and leaves no byte of those students in any file
// of the store folder; the next build writes exactly the students that have rows.
TEST_F(SurveyDeletionTest, EveryKindOfDeletionLeavesNoAveragedRecordOfAStudentWithoutRows) {
    enum class Kind { Student, BeforeDay, Keys };
    const std::pair<const char*, Kind> kinds[] = {
        {"one student", Kind::Student}, {"before a day", Kind::BeforeDay}, {"by keys", Kind::Keys}};
    for (const auto& [name, kind] : kinds) {
        SCOPED_TRACE(name);
        surveyBox().clear();
        dynamicBox(boxes::kAveragedDataName).clear();
        // The selection by keys needs these rows to get keys from 0 in each round, after the box
        // has been cleared. By student, keys 0 and 1 go and Bob keeps both his rows; by day or by
        // keys, 0 to 2 go and Bob keeps his row of 2024.
        student_test::addRows({
            named("Ann", std::nullopt, "Zorblax", "2023-09-03T08:00:00.000Z"),  // key 0
            named("Ann", std::nullopt, "Zorblax", "2023-09-04T08:00:00.000Z"),  // key 1
            named("Bob", std::nullopt, "Half", "2023-09-04T08:00:00.000Z"),     // key 2
            named("Bob", std::nullopt, "Half", "2024-09-10T08:00:00.000Z"),
            named("Cy", std::nullopt, "Stay", "2024-09-10T08:00:00.000Z"),
        });
        ASSERT_NO_FATAL_FAILURE(createDatasets());
        // A record that an earlier version's deletion left behind.
        dynamicBox(boxes::kAveragedDataName)
            .put(store::Key::text("Old  Ghostly"), store::Value(store::Map{}));
        RowSelection rows;
        const student_name::Matcher ann(QStringLiteral("Ann Zorblax"));
        if (kind == Kind::Student) {
            rows.match = [ann](const SurveyResponse& r) { return ann(r); };
            rows.averagedKey = [ann](const QString& key) { return ann.matchesName(key); };
        } else if (kind == Kind::BeforeDay) {
            rows = rowsAnsweredBefore(QDate(2024, 1, 1));
        } else {
            // Both ends of a key range are included, so this one range takes three rows.
            rows.keys = {{0, 2}};
        }
        // Goes through startSurveyDeletion and not the direct helper, because the dataset states
        // checked below belong to the whole operation as a page starts it.
        runUntilMessage([&] {
            startSurveyDeletion(m_page, std::move(rows),
                                [](const DeletionOutcome&) { return QStringLiteral("done"); });
        });
        const store::Box& averaged = dynamicBox(boxes::kAveragedDataName);
        // Bob stays although some of his rows may have gone: one remaining row is enough to keep
        // an averaged record.
        std::vector<store::Key> expected{store::Key::text("Bob  Half"),
                                         store::Key::text("Cy  Stay")};
        EXPECT_EQ(averaged.keys(), expected);
        EXPECT_TRUE(DatasetState::instance().isOutOfDate(Dataset::Averaged));
        EXPECT_TRUE(DatasetState::instance().isOutOfDate(Dataset::Aggregated));
        EXPECT_TRUE(DatasetState::instance().answersDeletedSince(Dataset::Averaged));
        // Looks through every file in the store folder and not just the two boxes, so a name left
        // in any other file there fails the test too.
        for (const QString& file : QDir(m_dir.path()).entryList(QDir::Files)) {
            SCOPED_TRACE(file.toStdString());
            const QByteArray bytes = fileBytes(m_dir.filePath(file));
            EXPECT_FALSE(bytes.contains("Zorblax"));
            EXPECT_FALSE(bytes.contains("Ghostly"));
        }
        // Built again: exactly the students with rows, and current.
        ASSERT_NO_FATAL_FAILURE(createDatasets());
        EXPECT_EQ(dynamicBox(boxes::kAveragedDataName).keys(), expected);
        EXPECT_FALSE(DatasetState::instance().answersDeletedSince(Dataset::Averaged));
    }
}

// The averaged build leaves no record of a student whose rows are gone, however they went.
TEST_F(SurveyDeletionTest, TheAveragedBuildWritesExactlyTheStudentsWithRows) {
    student_test::addRows(
        {named("Ann", std::nullopt, "Zorblax"), named("Bob", std::nullopt, "Half")});
    ASSERT_NO_FATAL_FAILURE(createDatasets());
    surveyBox().remove(store::Key::integer(0));
    ASSERT_NO_FATAL_FAILURE(createDatasets());
    EXPECT_EQ(dynamicBox(boxes::kAveragedDataName).keys(),
              std::vector<store::Key>{store::Key::text("Bob  Half")});
    EXPECT_FALSE(fileBytes(boxPath("averageddataname.box")).contains("Zorblax"));
}

// A row's day is the one its date reads on the charts: a UTC time by its UTC date, a local
// time by its local date, in any zone.
TEST_F(SurveyDeletionTest, EachRowIsDatedAsTheChartsDateIt) {
    KORVELA_SKIP_WITHOUT_NAMED_ZONES();
    struct Case {
        const char* zone;
        QStringList left;
        const char* summary;
    };
    const Case cases[] = {
        // 1 Sep starts at 31 Aug 22:00 UTC; a UTC time after it still reads 31/8/2024.
        {"Europe/Berlin",
         {"Bob Late", "Dee Dawn", "Cat Both"},
         "5 answers from 3 Sep 2023 to 31 Aug 2024, of 4 students; 2 students have no answers "
         "left."},
        // 1 Sep starts at 1 Sep 04:00 UTC; a UTC time of 1 Sep 00:30 reads 1/9/2024.
        {"America/New_York",
         {"Bob Late", "Dee Dawn", "Cat Both"},
         "5 answers from 3 Sep 2023 to 31 Aug 2024, of 4 students; 2 students have no answers "
         "left."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const ZoneScope zone(c.zone);
        surveyBox().clear();
        // Before 1 September go both rows of Ann, Bob's UTC row, Cat's row of 2023 and Eve's: 5
        // answers of 4 students. Bob and Cat each keep a row, so only Ann and Eve have none left.
        // Dee's row stays in New York too, although its local time there is 20:30 on 31 August.
        student_test::addRows({
            named("Ann", std::nullopt, "Early", "2024-08-31T21:59:59.999Z"),  // UTC 31 Aug
            named("Ann", std::nullopt, "Early", "2024-08-31T23:59:59.000"),   // local 31 Aug
            named("Bob", std::nullopt, "Late", "2024-08-31T22:00:00.000Z"),   // UTC 31 Aug
            named("Bob", std::nullopt, "Late", "2024-09-01T00:00:00.000"),    // local 1 Sep
            named("Dee", std::nullopt, "Dawn", "2024-09-01T00:30:00.000Z"),   // UTC 1 Sep
            named("Cat", std::nullopt, "Both", "2023-09-03T08:00:00.000Z"),
            named("Cat", std::nullopt, "Both", "2024-09-02T08:00:00.000Z"),
            named("Eve", std::nullopt, "Gone", "2024-08-31T23:59:59.999Z"),  // UTC 31 Aug
        });
        const QDate day(2024, 9, 1);
        const DateDeletionIndex index = DateDeletionIndex::fromValues(surveyBox().values());
        EXPECT_EQ(dateDeletionText(index.before(day), day), c.summary);
        // The chosen day itself is not included: asking for the day of the earliest answer finds
        // nothing, and the whole set of 8 is found only from the day after the latest one.
        EXPECT_EQ(index.before(QDate(2023, 9, 3)).answers, 0);
        EXPECT_EQ(index.before(QDate(2024, 9, 3)).answers, 8);
        EXPECT_EQ(index.firstDay(), QDate(2023, 9, 3));
        EXPECT_EQ(index.lastDay(), QDate(2024, 9, 2));

        // The index and the deletion select rows separately, so their counts are compared: the
        // number a user confirms must be the number that goes.
        const DeletionOutcome out = SurveyDeletion(rowsAnsweredBefore(day)).run(appStore());
        EXPECT_EQ(out.rows, 5);
        // What the dialog counted is what went.
        EXPECT_EQ(out.rows, index.before(day).answers);
        EXPECT_EQ(storedNames(), c.left);
    }
    EXPECT_EQ(dateDeletedText(12400, QDate(2024, 9, 1)),
              "Deleted 12,400 answers from before 1 Sep 2024.");
    EXPECT_EQ(daysCoveredText(QDate(2024, 9, 1)),
              "Deletes the answers dated 31 Aug 2024 or earlier, each by the date the charts "
              "show for it (a time saved in UTC by its UTC date, a local time by its local "
              "date).");
}

TEST_F(SurveyDeletionTest, ClearAllDataStopsADeletionAndWins) {
    std::vector<Row> rows(30, named("Zed", std::nullopt, "Stop"));
    student_test::addRows(rows);
    const Gate gate(ops::Kind::Deletion, 2);  // after finding, before the rows go
    // Starts with a text the code would not produce, so the empty string checked at the end proves
    // that the closing callback was called, and called with no text.
    QString finished = QStringLiteral("not yet");
    const student_name::Matcher same(QStringLiteral("Zed Stop"));
    RowSelection sel;
    sel.match = [same](const SurveyResponse& r) { return same(r); };
    startSurveyDeletion(
        m_page, std::move(sel), [](const DeletionOutcome&) { return QStringLiteral("done"); },
        [&finished](const QString& text, const DeletionOutcome&) { finished = text; });
    ASSERT_TRUE(waitFor([&] { return const_cast<Gate&>(gate).held(); }));
    // Clearing is asked for while the deletion is held, and the gate is opened only afterwards. In
    // the other order the deletion could finish first, and there would be nothing left to stop.
    ops::runner().clearAll(
        m_page, [](ops::Writer& w) { w.commit([](store::Store&) { softClearStoreData(); }); });
    const_cast<Gate&>(gate).release();
    EXPECT_EQ(waitForMessage({"The deletion was stopped"}),
              "The deletion was stopped because all data was cleared.");
    ASSERT_TRUE(waitFor([&] { return ops::runner().isIdle(); }));
    settle(50);
    EXPECT_TRUE(finished.isEmpty());  // stopped: no closing text
    EXPECT_EQ(surveyBox().length(), 0u);
}

// The compaction fails after the rows are already deleted. The deletion must stand and the message
// must carry both the count and the reason, since the names may still be in the file until a later
// compaction succeeds.
TEST_F(SurveyDeletionTest, AFailedCompactionKeepsTheDeletionAndSaysWhy) {
    student_test::addRows(std::vector<Row>(10, named("Fay", std::nullopt, "Fail")));
    student_test::addRows(std::vector<Row>(10, named("Kay", std::nullopt, "Keep")));
    auto fs = std::make_shared<storetest::ScriptedFileSystem>();
    fs->failOn("open", ".boxc");
    // The box is closed and opened again while the scripted file system is set, and the native one
    // is put back straight after. The failing rule then applies to this box and not to boxes
    // opened later.
    appStore().box(boxes::kSurveyResponses, surveyResponseType()).close();
    appStore().setFileSystem(fs);
    appStore().openBox(boxes::kSurveyResponses, surveyResponseType());
    appStore().setFileSystem(store::nativeFileSystem());

    const student_name::Matcher same(QStringLiteral("Fay Fail"));
    RowSelection sel;
    sel.match = [same](const SurveyResponse& r) { return same(r); };
    const QString text = runUntilMessage([&] {
        startSurveyDeletion(m_page, std::move(sel), [](const DeletionOutcome& o) {
            return studentDeletedText(QStringLiteral("Fay Fail"), o.rows);
        });
    });
    EXPECT_TRUE(
        text.startsWith("Deleted 10 answers of Fay Fail. The data file could not be "
                        "compacted"))
        << text.toStdString();
    // The message names the box that failed and passes on the error text of the scripted file
    // system, so a user can tell which file is concerned.
    EXPECT_TRUE(text.contains("surveyresponses: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("(test)")) << text.toStdString();
    EXPECT_EQ(storedNames(), QStringList(10, QStringLiteral("Kay Keep")));

    // The next deletion, with a working disk, compacts what this one left.
    fs->clearRules();
    // No rows match any more, yet the file must still be compacted. A shortcut that returns early
    // on zero rows would leave the name in the file for good.
    const DeletionOutcome again = deleteStudent(appStore(), QStringLiteral("Fay Fail"));
    EXPECT_EQ(again.rows, 0);
    EXPECT_TRUE(again.notCompacted.isEmpty());
    EXPECT_FALSE(fileBytes(boxPath("surveyresponses.box")).contains("Fail"));
}

// Where the child process below stops: at the first such file call.
struct KillPoint {
    const char* name;
    const char* op;
    const char* pathPart;
    // Whether the write at the kill point is left partly done; the rename and open points have
    // nothing to tear.
    bool torn;
};
const KillPoint kKillPoints[] = {
    {"in the write of the deletion frames", "write", "surveyresponses.box", true},
    {"while the compaction file is written", "write", "surveyresponses.boxc", true},
    {"before the compaction file is renamed", "rename", "surveyresponses.boxc", false},
    {"before the averaged box is compacted", "open", "averageddataname.boxc", false},
};

// The child's side of the kill test: deletes Kim Killjoy from the store at
// KORVELA_KILL_HOME and, at the kill point whose number it reads from its input, says so
// and waits to be killed.
TEST(SurveyDeletionKillChild, DeletesUpToItsKillPoint) {
    const QByteArray home = qgetenv("KORVELA_KILL_HOME");
    if (home.isEmpty()) GTEST_SKIP() << "the child process of the kill test";
    std::string line;
    std::getline(std::cin, line);
    const KillPoint& p = kKillPoints[std::stoul(line)];
    store::Store s;
    s.registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
    s.setLogSink([](std::string_view) {});
    auto fs = std::make_shared<storetest::ScriptedFileSystem>();
    // The rule is set before the boxes are opened, and index 0 means the first matching call. The
    // callback never returns, so the deletion cannot get past this point. The flush is needed
    // because output to a pipe is buffered, and the parent would otherwise wait for a line that
    // never leaves this process.
    fs->onNthCall(p.op, p.pathPart, 0, p.torn, [] {
        std::fputs("KORVELA-KILL-POINT\n", stdout);
        std::fflush(stdout);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));  // until killed
    });
    s.setFileSystem(fs);
    s.setHomeDirectory(home.toStdString());
    s.openBox(boxes::kSurveyResponses, surveyResponseType());
    s.openBox(boxes::kAveragedDataName);
    deleteStudent(s, QStringLiteral("Kim Killjoy"));
    // Reached only if the deletion ran to its end without making the file call named in the table,
    // for example after its file steps were changed. The table then needs to follow the new steps.
    ADD_FAILURE() << "never reached the kill point";
}

// A child process runs the deletion on the store's files and is killed where the table
// says (it says so on its output and waits); the store opened afterwards holds every row
// whole or not at all, and running the same deletion again leaves no trace.
TEST_F(SurveyDeletionTest, AKillAtAnyPointLeavesAStoreThatASecondRunFinishes) {
    for (std::size_t point = 0; point < std::size(kKillPoints); ++point) {
        const KillPoint& p = kKillPoints[point];
        SCOPED_TRACE(p.name);
        surveyBox().clear();
        dynamicBox(boxes::kAveragedDataName).clear();
        std::vector<Row> rows;
        for (int i = 0; i < 100; ++i) {
            rows.push_back(named("Kim", std::nullopt, "Killjoy"));
            rows.push_back(named("Lou", std::nullopt, "Lasting"));
        }
        student_test::addRows(rows);
        dynamicBox(boxes::kAveragedDataName)
            .put(store::Key::text("Kim  Killjoy"), store::Value(store::Map{}));
        // The child opens the same files, so this process must have let go of them first.
        appStore().closeAll();

        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVELA_KILL_HOME"), m_dir.path());
        child.setProcessEnvironment(env);
        // Starts this same test program, limited to the child's test, so no separate helper
        // program has to be built.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=SurveyDeletionKillChild.*")});
        ASSERT_TRUE(child.waitForStarted(kHangAfterMs));
        child.write(QByteArray::number(static_cast<int>(point)) + "\n");
        child.closeWriteChannel();
        QByteArray out;
        // Output is collected over several reads because the marker may arrive in pieces. The loop
        // also ends when the child exits by itself, so a failing child is reported and not waited
        // for.
        while (!out.contains("KORVELA-KILL-POINT") && child.state() != QProcess::NotRunning) {
            child.waitForReadyRead(kHangAfterMs);
            out += child.readAllStandardOutput();
        }
        const bool reached = out.contains("KORVELA-KILL-POINT");
        // The child is killed and waited for before the result is asserted, so a failed check
        // leaves no sleeping process behind, and before the boxes are opened, so its hold on the
        // files has ended.
        child.kill();
        child.waitForFinished(kHangAfterMs);
        ASSERT_TRUE(reached) << out.toStdString();

        openBoxes();
        const QStringList names = storedNames();
        EXPECT_EQ(names.count("Lou Lasting"), 100);
        // Each row is whole or gone: a torn write of the deletion frames applies a prefix.
        const auto kims = names.count("Kim Killjoy");
        EXPECT_LE(kims, 100);
        // Only the first kill point may leave some of Kim's rows, from 0 to 100, because it
        // interrupts the write that deletes them. The other three come after that write: one
        // writes to the compaction file and two are not writes, so there all of Kim's rows must
        // already be gone.
        if (std::string_view(p.op) != "write" || std::string_view(p.pathPart).ends_with(".boxc")) {
            EXPECT_EQ(kims, 0);
        }
        // The second run must delete exactly the rows the first left. Where none are left it still
        // has work to do: compacting the files and removing the averaged record, which the byte
        // checks below confirm.
        const DeletionOutcome again = deleteStudent(appStore(), QStringLiteral("Kim Killjoy"));
        EXPECT_EQ(again.rows, kims);
        EXPECT_TRUE(again.notCompacted.isEmpty());
        EXPECT_EQ(storedNames(), QStringList(100, QStringLiteral("Lou Lasting")));
        EXPECT_FALSE(fileBytes(boxPath("surveyresponses.box")).contains("Killjoy"));
        EXPECT_FALSE(fileBytes(boxPath("averageddataname.box")).contains("Killjoy"));
    }
}

// Follows the whole path from the button on a student's page: the question, a refusal that changes
// nothing, then consent, the report, and the return to a picker that no longer lists the student.
TEST_F(SurveyDeletionTest, TheChartMenuAsksNamingWhatGoesThenReturnsToThePicker) {
    testsupport::Installed<testsupport::PresetDialogs> answer(false);
    std::vector<Row> rows;
    // Three days with four questions each give the 12 answers and 3 sittings named in the
    // question. Ben's single row makes 13 in the box and, being in another year group, shows that
    // the question counts Anna's rows alone.
    for (int day = 0; day < 3; ++day)
        for (const char* q : {"1", "2", "3", "4"}) {
            Row r = named("Anna", std::nullopt, "Smith");
            r.question = QString::fromLatin1(q);
            r.time = student_test::dayTime(day * 7, std::atoi(q));
            rows.push_back(r);
        }
    Row other = named("Ben", std::nullopt, "Other");
    other.yearGroup = QStringLiteral("8");
    rows.push_back(other);
    student_test::addRows(rows);
    ASSERT_NO_FATAL_FAILURE(createDatasets());
    ASSERT_FALSE(DatasetState::instance().isOutOfDate(Dataset::Averaged));

    // The picker is pushed before the student's page, so it lies beneath it on the stack and is
    // what must be on top after the deletion.
    auto* picker = pushLoaded(new SelectNamePage);
    const int listedBefore = picker->list()->model()->rowCount();
    ASSERT_EQ(listedBefore, 2);
    auto* menu = new MyDataPage(QStringLiteral("Anna Smith"));
    m_stack->push(menu);
    auto* button = menu->findChild<QPushButton*>(QStringLiteral("DeleteStudentData"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Delete This Student's Data\u2026"));

    // "Cancel" leaves everything.
    button->click();
    ASSERT_TRUE(waitFor([&] { return !answer.asked.empty(); }));
    EXPECT_EQ(answer.asked.back().text,
              "Delete all 12 stored answers of Anna Smith (3 sittings, Year 7) and the averaged "
              "record? This cannot be undone.");
    EXPECT_EQ(answer.asked.back().action, "Delete");
    settle(50);
    EXPECT_EQ(surveyBox().length(), 13u);
    EXPECT_EQ(m_stack->top(), menu);

    answer.answer = true;
    EXPECT_EQ(runUntilMessage([&] { button->click(); }), "Deleted 12 answers of Anna Smith.");
    EXPECT_EQ(m_stack->top(), picker);
    // The list is waited for because the picker may still be refreshing when the message appears.
    EXPECT_TRUE(waitFor([&] { return picker->list()->model()->rowCount() == listedBefore - 1; }));
    EXPECT_EQ(storedNames(), QStringList{"Ben Other"});
    EXPECT_FALSE(dynamicBox(boxes::kAveragedDataName).containsKey(store::Key::text("Anna  Smith")));
    EXPECT_TRUE(DatasetState::instance().isOutOfDate(Dataset::Averaged));
    EXPECT_TRUE(DatasetState::instance().isOutOfDate(Dataset::Aggregated));
    EXPECT_FALSE(fileBytes(boxPath("surveyresponses.box")).contains("Anna"));
    EXPECT_FALSE(fileBytes(boxPath("averageddataname.box")).contains("Anna"));
}

// Gives these tests their own suite name while using the import fixture, which supplies the file
// picker and the import run.
class ImportHistoryTest : public import_test::ImportTest {};

TEST_F(ImportHistoryTest, AnImportsRowsAreTakenBackExactlyAndCanBeImportedAgain) {
    testsupport::Installed<testsupport::PresetDialogs> answer(true);
    // Two rows stored already: the second import finds one of its rows stored.
    m_picker.files = import_test::fixtureFiles({"second.csv"});
    runImport();
    ASSERT_EQ(surveyBox().length(), 2u);
    // Eve's row is added by hand after the import and takes key 2. It must survive the removal and
    // must not appear in the import's own key range.
    student_test::addRows({named("Eve", std::nullopt, "Else")});
    const std::vector<ImportRecord> first = ImportHistory::load();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].files, QStringList{"second.csv"});
    EXPECT_EQ(first[0].rows, 2);
    EXPECT_EQ(first[0].keys, (std::vector<KeyRange>{{0, 1}}));

    auto* page = pushLoaded(new ImportHistoryPage);
    auto* remove = page->findChild<QPushButton*>(QStringLiteral("RemoveImport"));
    ASSERT_NE(remove, nullptr);
    const QString done = runUntilMessage([&] { remove->click(); });
    EXPECT_TRUE(done.startsWith("Deleted 2 answers of the import of ")) << done.toStdString();
    ASSERT_EQ(answer.asked.size(), 1u);
    EXPECT_TRUE(answer.asked[0].text.startsWith("Delete the 2 answers that the import of "));
    EXPECT_TRUE(answer.asked[0].text.endsWith("(second.csv) stored? This cannot be undone."));
    EXPECT_EQ(storedNames(), QStringList{"Eve Else"});
    EXPECT_TRUE(ImportHistory::load().empty());
    EXPECT_FALSE(fileBytes(m_dir.filePath("surveyresponses.box")).contains("Fox"));

    // The duplicate check forgot them: importing the file again stores them again.
    m_stack->pop();
    runImport();
    // Stored again, not taken for rows already stored.
    EXPECT_EQ(messages().last(), "Imported 2 rows: 1 student on 3 Jul 2024.");
    EXPECT_TRUE(messages().filter("already stored").isEmpty())
        << messages().join(" | ").toStdString();
    // Eve's row and the two imported again.
    EXPECT_EQ(surveyBox().length(), 3u);
    const std::vector<ImportRecord> again = ImportHistory::load();
    ASSERT_EQ(again.size(), 1u);
    // The new rows get keys 3 and 4: 0 and 1 were freed by the removal but are not handed out
    // again, and 2 is Eve's. Reusing keys would let a range recorded for an older import select
    // rows that came later.
    EXPECT_EQ(again[0].keys, (std::vector<KeyRange>{{3, 4}}));

    // Clear All Data empties the history with the boxes; the keys handed out stay used.
    softClearStoreData();
    EXPECT_TRUE(ImportHistory::load().empty());
    EXPECT_EQ(ImportHistory::read().nextKey, 5);
}

// Each change of the history file is a rename or a removal in its folder: the folder is
// flushed after it, so a power cut cannot bring back what was changed.
TEST(ImportHistoryFile, EveryChangeFlushesTheFolderAfterIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(ImportHistory::kFileName));
    const std::string syncFolder = "syncdir " + QDir::toNativeSeparators(dir.path()).toStdString();
    ImportRecord record;
    record.files = QStringList{QStringLiteral("a.csv")};
    record.rows = 2;
    record.keys = {{0, 1}};
    // The order matters: the removal needs the record that the first change wrote, and looks up
    // the id it was given. Each change gets a fresh recorder below, so exactly one flush of the
    // folder is expected from each.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"add", [&] { ImportHistory::add(record, path); }},
        {"remove", [&] { ImportHistory::remove(ImportHistory::load(path).at(0).id, path); }},
        {"clear", [&] { ImportHistory::clear(path); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        auto files = std::make_shared<storetest::ScriptedFileSystem>();
        setAppFileSystem(files);
        change();
        setAppFileSystem(nullptr);
        EXPECT_EQ(files->callsWith("syncdir"), std::vector<std::string>{syncFolder});
    }
    EXPECT_TRUE(ImportHistory::load(path).empty());
    // The record used keys 0 and 1, so the next is 2. It must outlive both the removal and the
    // clearing, even though no record is left to work it out from.
    EXPECT_EQ(ImportHistory::read(path).nextKey, 2);
}

// Keys 3 and 4 extend the range ending at 2, giving 0 to 4. Key 7 starts a new range because 5 and
// 6 are missing, 8 extends it, and 10 stands alone. The ranges hold 5, 2 and 1 keys, which makes
// 8.
TEST(ImportHistoryKeys, ConsecutiveKeysJoinIntoRanges) {
    std::vector<KeyRange> r;
    addKeys(r, {0, 1, 2});
    addKeys(r, {3, 4});
    addKeys(r, {7});
    addKeys(r, {8, 10});
    EXPECT_EQ(r, (std::vector<KeyRange>{{0, 4}, {7, 8}, {10, 10}}));
    EXPECT_EQ(keyCount(r), 8);
}

// Takes the dialog through its three states: no index yet, an index with a day that deletes
// nothing, and a day that deletes something. The delete button may be enabled only in the last.
TEST_F(SurveyDeletionTest, TheDateDialogSaysWhatGoesAndDisablesDeleteWhenNothingWould) {
    const ZoneScope zone("Europe/London");
    student_test::addRows({named("Ann", std::nullopt, "Old", "2023-09-03T08:00:00.000Z"),
                           named("Ann", std::nullopt, "Old", "2024-07-19T08:00:00.000Z"),
                           named("Bo", std::nullopt, "New", "2024-07-19T09:00:00.000Z"),
                           named("Bo", std::nullopt, "New", "2024-09-10T08:00:00.000Z")});
    DeleteBeforeDateDialog dialog;
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());  // still counting
    dialog.setIndex(DateDeletionIndex::fromValues(surveyBox().values()));
    // The field starts on the day of the earliest answer. As the chosen day is not included, that
    // start deletes nothing, so a user has to pick a later day before anything can go.
    EXPECT_EQ(dialog.date(), QDate(2023, 9, 3));  // nothing chosen for the user
    EXPECT_EQ(dialog.summaryLabel()->text(), "No answers before 3 Sep 2023.");
    EXPECT_FALSE(dialog.deleteButton()->isEnabled());
    dialog.setDate(QDate(2024, 9, 1));
    // Both of Ann's answers and Bo's first are before 1 September, which makes 3 of 2 students. Bo
    // keeps the answer of 10 September, so only Ann is counted as having none left.
    EXPECT_EQ(dialog.summaryLabel()->text(),
              "3 answers from 3 Sep 2023 to 19 Jul 2024, of 2 students; 1 student has no "
              "answers left.");
    EXPECT_TRUE(dialog.deleteButton()->isEnabled());
    EXPECT_TRUE(dialog.dateEdit()->calendarPopup());
}

// A day and a year are typed as in any date field, digit by digit, whatever days the data
// holds: a first digit alone must not be taken for another day.
TEST_F(SurveyDeletionTest, ADayIsTypedIntoTheDateFieldAsInAnyDateField) {
    const ZoneScope zone("Europe/London");
    student_test::addRows({named("Ann", std::nullopt, "Old", "2023-09-03T08:00:00.000Z"),
                           named("Bo", std::nullopt, "New", "2024-09-10T08:00:00.000Z")});
    struct Case {
        QDateTimeEdit::Section section;
        const char* typed;
        QDate day;
    };
    // The field starts on 3 Sep 2023, the first day of the data.
    const Case cases[] = {
        {QDateTimeEdit::DaySection, "1", QDate(2023, 9, 1)},
        {QDateTimeEdit::DaySection, "01", QDate(2023, 9, 1)},
        {QDateTimeEdit::DaySection, "28", QDate(2023, 9, 28)},
        {QDateTimeEdit::YearSection, "2025", QDate(2025, 9, 3)},  // after the last answer
        {QDateTimeEdit::YearSection, "2022", QDate(2022, 9, 3)},  // before the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new dialog for each case puts the field back on 3 Sep 2023, so the parts that are not
        // typed are known.
        DeleteBeforeDateDialog dialog;
        dialog.setIndex(DateDeletionIndex::fromValues(surveyBox().values()));
        QDateEdit* edit = dialog.dateEdit();
        edit->setSelectedSection(c.section);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(dialog.date(), c.day) << dialog.date().toString().toStdString();
        // The button depends on whether an answer lies before the typed day and not on the day
        // being within the data: 2025 enables it, while 1 Sep 2023 and 2022 do not.
        EXPECT_EQ(dialog.deleteButton()->isEnabled(), c.day > QDate(2023, 9, 3));
    }
}

TEST_F(SurveyDeletionTest, DeletingBeforeADayFromDataManagementConfirmsThenReports) {
    const ZoneScope zone("Europe/London");
    testsupport::Installed<testsupport::PresetDialogs> answer(true);
    student_test::addRows({named("Ann", std::nullopt, "Old", "2023-09-03T08:00:00.000Z"),
                           named("Ann", std::nullopt, "Old", "2024-07-19T08:00:00.000Z"),
                           named("Bo", std::nullopt, "New", "2024-09-10T08:00:00.000Z")});
    auto* page = new DataManagementPage;
    m_stack->push(page);
    QPushButton* button = nullptr;
    // The button is found by its visible text, so a change of wording on the page must be made
    // here as well.
    for (auto* b : page->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Delete Survey Data Before\u2026")) button = b;
    ASSERT_NE(button, nullptr);
    button->click();
    auto* dialog = page->findChild<DeleteBeforeDateDialog*>();
    ASSERT_NE(dialog, nullptr);
    // The date can be set only once the answers have been counted and the field is enabled, so the
    // test waits for that before choosing a day.
    ASSERT_TRUE(waitFor([&] { return dialog->dateEdit()->isEnabled(); }));
    dialog->setDate(QDate(2024, 9, 1));
    const QString done = runUntilMessage([&] { dialog->deleteButton()->click(); });
    EXPECT_EQ(done, "Deleted 2 answers from before 1 Sep 2024.");
    ASSERT_EQ(answer.asked.size(), 1u);
    // The question repeats the dialog's own summary, so what is confirmed is what was shown. Here
    // Ann's two answers go and Bo, who has none before that day, is not counted.
    EXPECT_EQ(answer.asked[0].text,
              "Delete 2 answers from 3 Sep 2023 to 19 Jul 2024, of 1 student; 1 student has no "
              "answers left? This cannot be undone.");
    EXPECT_EQ(storedNames(), QStringList{"Bo New"});
    EXPECT_TRUE(DatasetState::instance().isOutOfDate(Dataset::Averaged));
}

// Pictures of the new controls for a look by eye (KORVELA_CHART_SHOTS=<dir>).
TEST_F(SurveyDeletionTest, PicturesOfTheDeletionScreens) {
    if (!qEnvironmentVariableIsSet("KORVELA_CHART_SHOTS")) GTEST_SKIP();
    const QString dir = qEnvironmentVariable("KORVELA_CHART_SHOTS");
    student_test::addRows({named("Ann", std::nullopt, "Old", "2023-09-03T08:00:00.000Z"),
                           named("Bo", std::nullopt, "New", "2024-09-10T08:00:00.000Z")});
    DeleteBeforeDateDialog dialog;
    dialog.setIndex(DateDeletionIndex::fromValues(surveyBox().values()));
    dialog.setDate(QDate(2024, 9, 1));
    dialog.show();
    dialog.grab().save(dir + "/delete_before.png");
    m_stack->resize(1280, 800);
    m_stack->show();
    m_stack->push(new MyDataPage(QStringLiteral("Ann Old")));
    m_stack->grab().save(dir + "/my_data_page.png");
    m_stack->push(new DataManagementPage);
    m_stack->grab().save(dir + "/data_management.png");
    // The entry is added before the history page is created, so that the page has something to
    // list. Its numbers agree with each other: keys 0 to 1233 are 1234 rows.
    ImportHistory::add({QString(),
                        QDateTime::currentDateTimeUtc(),
                        {QStringLiteral("autumn_2024.csv"), QStringLiteral("extra.csv")},
                        1234,
                        {{0, 1233}}});
    m_stack->push(new ImportHistoryPage);
    m_stack->grab().save(dir + "/import_history.png");
}
