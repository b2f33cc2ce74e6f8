/*
 * Drives application start-up against real box files in a temporary documents folder. openStore
 * opens the boxes directly and returns an error text or nothing, startUp brings up the window and
 * leaves the loading to the operation runner, and runApplication adds the event loop and its exit
 * status. The store and the runner are shared by the whole process, so the fixture closes the
 * boxes before and after a test, and stored data is written and closed before it is opened again.
 * OpenGate freezes the loading at its start, which lets a test look at the state between window
 * and data.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "app/app_startup.h"
#include "operations/app_store.h"
#include "operations/operation_runner.h"
#include "screens/home_page.h"
#include "support/dialog_doubles.h"
#include "support/permissions.h"
#include "support/wait_for.h"
#include "ui/page_stack.h"

namespace {

// Base names on disk, in the order the boxes are opened. The failure tests rely on this order:
// averageddatacode is third, so a fault there leaves two boxes open before it.
const char* const kBoxFiles[] = {"surveyresponses", "averageddataname", "averageddatacode",
                                 "aggregateddataname"};
// Same order as kBoxFiles; a position here is also the position in the vector openBoxes returns.
const char* const kBoxNames[] = {boxes::kSurveyResponses, boxes::kAveragedDataName,
                                 boxes::kAveragedDataCode, boxes::kAggregatedDataName};

std::vector<bool> openBoxes() {
    std::vector<bool> open;
    for (const char* name : kBoxNames) open.push_back(appStore().isBoxOpen(name));
    return open;
}

// One frame holding a record of a type no adapter was registered for: well formed, with a
// correct checksum, but its value cannot be decoded.
QByteArray undecodableFrame() {
    // The body is 1 + 4 + 1 = 6 bytes: key kind, key, value type. Nothing follows the type byte,
    // as decoding has to stop at the unknown type anyway.
    QByteArray body;
    body.append(char(0));                 // integer key
    body.append(QByteArray(4, char(0)));  // key 0
    body.append(char(32 + 7));            // record of type id 7
    // The length counts itself, the body and the checksum: 4 + 6 + 4 = 14.
    const quint32 length = quint32(4 + body.size() + 4);
    QByteArray frame(4, Qt::Uninitialized);
    qToLittleEndian(length, frame.data());
    frame.append(body);
    // The checksum covers the length field and the body, 10 bytes here, but not itself. It has to
    // be right, or the frame would count as damage and not as an unknown type.
    const quint32 crc =
        quint32(crc32(0L, reinterpret_cast<const Bytef*>(frame.constData()), uInt(frame.size())));
    QByteArray tail(4, Qt::Uninitialized);
    qToLittleEndian(crc, tail.data());
    return frame + tail;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store outlives a single test, so boxes left open by an earlier one would count as
        // already open here.
        appStore().closeAll();
        ASSERT_TRUE(m_dir.isValid());
        m_documents = m_dir.filePath("Documents");
        ASSERT_TRUE(QDir().mkpath(m_documents));
    }
    // Runs before the members are destroyed, so the boxes are closed by the time m_dir removes its
    // folder.
    void TearDown() override { appStore().closeAll(); }
    // The errors the user was shown, in order: each in the start-up error's notice.
    QStringList presented() const {
        // The ending every notice's detail must carry; it is cut off below so that tests compare
        // just the error itself.
        const QString advice =
            QStringLiteral("\n\nIf Korvela is already running, use that window.");
        QStringList errors;
        for (const ui::Notice& n : m_dialogs.notices) {
            EXPECT_EQ(n.title, "Korvela");
            EXPECT_EQ(n.text, "Korvela could not open its data.");
            EXPECT_TRUE(n.detail.endsWith(advice)) << n.detail.toStdString();
            // The EXPECT above does not stop the loop, so the detail may be shorter than the
            // advice. The minimum keeps chopped within its allowed range.
            errors << n.detail.chopped(std::min(advice.size(), n.detail.size()));
        }
        return errors;
    }

    QTemporaryDir m_dir;
    QString m_documents;
    // No real message box: a failure is recorded, not waited on.
    testsupport::Installed<testsupport::PresetDialogs> m_dialogs;
};

TEST_F(StartupTest, FirstStartCreatesEveryBoxAndShowsHome) {
    m_documents = m_dir.filePath("not yet/Documents");  // made on the way
    StartupResult started = startUp(*qApp, m_documents);
    ASSERT_TRUE(started.error.isEmpty()) << started.error.toStdString();
    ASSERT_TRUE(started.window);
    // startUp returns while the boxes may still be loading, so the files and boxes can be checked
    // only after the runner has finished opening.
    ASSERT_TRUE(waitFor([] { return !ops::runner().isOpening(); }));

    QStringList expected;
    for (const char* base : kBoxFiles) {
        expected << QString(base) + ".box" << QString(base) + ".lock";
        // A box without records is an empty file: no header is written on creation.
        EXPECT_EQ(QFileInfo(QDir(m_documents).filePath(QString(base) + ".box")).size(), 0);
    }
    expected.sort();
    // Comparing the whole listing also shows that no stray file is left beside the four pairs of
    // box and lock.
    EXPECT_EQ(QDir(m_documents).entryList(QDir::Files, QDir::Name), expected);
    EXPECT_EQ(appStore().homeDirectory(), m_documents.toStdString());
    EXPECT_EQ(openBoxes(), std::vector<bool>(4, true));
    // The survey box is opened with its record type, while the averaged box has none and takes
    // values of differing types.
    EXPECT_EQ(surveyBox().valueType(), surveyResponseType());
    EXPECT_FALSE(appStore().box(boxes::kAveragedDataName).valueType().has_value());

    MyApp& window = *started.window;
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Korvela");
    EXPECT_FALSE(window.windowIcon().isNull());
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // boundedTo takes the smaller value in each direction: an available area of 1024 by 768 gives
    // a window of 1024 by 768, a larger screen the full 1280 by 800.
    EXPECT_EQ(window.size(), QSize(1280, 800).boundedTo(screen));
    ui::PageStack* stack = window.pageStack();
    ASSERT_EQ(stack->depth(), 1);
    auto* home = qobject_cast<HomePage*>(stack->top());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->title(), "Korvela");
    EXPECT_FALSE(home->isBackVisible());
    QStringList buttons;
    for (QPushButton* b : home->findChildren<QPushButton*>()) buttons << b->text();
    EXPECT_EQ(buttons, QStringList({"Data Management", "Data Visualization"}));
    auto* picture = home->findChild<QLabel*>("Picture");
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    EXPECT_GE(picture->width(), window.width() - 80);  // full width
    EXPECT_EQ(picture->height(), 260);
}

TEST_F(StartupTest, StoredDataIsKeptAndOpenBoxesAreNotReopened) {
    // An empty optional from openStore means success.
    ASSERT_FALSE(openStore(m_documents).has_value());
    dynamicBox(boxes::kAveragedDataName).put(store::Key::text("Ann  Lee"), store::Value(7));
    appStore().closeAll();

    // A box already open under another capitalisation counts as open.
    appStore().setHomeDirectory(m_documents.toStdString());
    // Opened ahead of openStore, which must then leave this box alone. The address comparison
    // below shows that it is still the same object, not a second one on the same file.
    store::Box& early = appStore().openBox("AVERAGEDdataNAME");
    ASSERT_FALSE(openStore(m_documents).has_value());
    EXPECT_EQ(&dynamicBox(boxes::kAveragedDataName), &early);
    ASSERT_EQ(early.length(), 1u);
    EXPECT_EQ(early.get(store::Key::text("Ann  Lee")), store::Value(7));
}

// Each failure stops start-up at its box: the boxes before it are open, none after it.
TEST_F(StartupTest, FailuresStopAtTheFailingBox) {
    struct Case {
        const char* name;
        // Sets up the obstacle inside a fresh folder and returns the path handed to openStore,
        // which need not be that folder.
        std::function<QString(const QString& documents)> prepare;  // returns the folder
        std::vector<bool> open;
    };
    const Case cases[] = {
        {"no documents folder",
         [](const QString&) { return QString(); },
         {false, false, false, false}},
        {"folder cannot be made",
         [](const QString& documents) {
             // A plain file stands where a parent folder is needed, so no path below it can be
             // created.
             QFile f(documents + "/plain");
             f.open(QIODevice::WriteOnly);
             return documents + "/plain/Documents";
         },
         {false, false, false, false}},
        {"undecodable record",
         [](const QString& documents) {
             // This is the third box, so the two before it are already open when the record fails
             // to decode.
             QFile f(documents + "/averageddatacode.box");
             f.open(QIODevice::WriteOnly);
             f.write(undecodableFrame());
             return documents;
         },
         {true, true, false, false}},
        {"lock file cannot be made",
         [](const QString& documents) {
             // A folder occupies the lock file's name, so it cannot be opened as a file. It
             // belongs to the last box, hence three open boxes.
             QDir(documents).mkdir("aggregateddataname.lock");
             return documents;
         },
         {true, true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // openStore leaves the boxes before the failing one open, and they would falsify the next
        // case's result.
        appStore().closeAll();
        QTemporaryDir dir;
        const QString folder = c.prepare(dir.path());
        std::optional<QString> error = openStore(folder);
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->isEmpty());
        EXPECT_EQ(openBoxes(), c.open);
    }
}

// A file that cannot be read gives the same empty result as an empty one, so callers check that
// the reference bytes are not empty before comparing with them.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A store that was damaged or cannot be written any more: start-up either reports it or
// opens what is whole, and the stored bytes are never changed behind the user's back.
TEST_F(StartupTest, DamagedAndUnwritableStoresAreReportedAndKept) {
    ASSERT_FALSE(openStore(m_documents).has_value());
    for (int i = 0; i < 3; ++i) {
        SurveyResponseFields r;
        r.questionId = QString::number(i);
        r.answer = QStringLiteral("A lot");
        surveyBox().add(store::RecordPtr(std::make_shared<SurveyResponse>(r)));
    }
    // Closing gives up the boxes, so the file can be read and rewritten below as it stands on
    // disk.
    appStore().closeAll();
    const QString data = QDir(m_documents).filePath("surveyresponses.box");
    const QByteArray good = fileBytes(data);
    ASSERT_FALSE(good.isEmpty());
    // Replaces the whole file; the bytes are flushed when f goes out of scope. A failed ASSERT in
    // here leaves just the lambda, not the test.
    auto writeData = [&](const QByteArray& bytes) {
        QFile f(data);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    };

#if !defined(_WIN32)  // a folder's read-only attribute there does not stop making files in it
    {
        SCOPED_TRACE("read-only store folder");
        const auto mode = QFile::permissions(m_documents);
        // Without the write bit the existing files can still be read, but no file can be created
        // in the folder.
        ASSERT_TRUE(
            QFile::setPermissions(m_documents, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        std::optional<QString> error;
        {
            testsupport::PermissionsEnforced enforced;
            // A privileged user gets past permission bits, and the opening would then succeed, so
            // the test insists that they take effect.
            ASSERT_TRUE(enforced.effective());
            error = openStore(m_documents);
        }
        // Restored before the checks: a failing ASSERT returns at once, and a folder left
        // read-only could not be emptied by the temporary directory.
        QFile::setPermissions(m_documents, mode);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains("Permission denied")) << error->toStdString();
        EXPECT_EQ(openBoxes(), std::vector<bool>(4, false));
        EXPECT_EQ(fileBytes(data), good);
    }
#endif
    {
        SCOPED_TRACE("a frame length claiming gigabytes after the good frames");
        QByteArray damaged = good;
        // Read as little-endian, the length is 0xFFFFFFF0, or 4,294,967,280 bytes, with only 64
        // behind it. Such a tail is cut off and the three good records stay.
        damaged += QByteArray("\xF0\xFF\xFF\xFF") + QByteArray(64, 'x');
        writeData(damaged);
        ASSERT_FALSE(openStore(m_documents).has_value());
        EXPECT_EQ(surveyBox().length(), 3u);
        EXPECT_EQ(fileBytes(data), good);  // the valid prefix
        appStore().closeAll();
    }
    {
        SCOPED_TRACE("well-formed frames of an unknown type");
        // Unlike the tail above, this extra frame has a matching length and checksum. It is not
        // cut off as damage: opening fails and the file keeps its bytes.
        const QByteArray unknown = good + undecodableFrame();
        writeData(unknown);
        const std::optional<QString> error = openStore(m_documents);
        ASSERT_TRUE(error.has_value());
        EXPECT_FALSE(error->isEmpty());
        EXPECT_EQ(openBoxes(), std::vector<bool>(4, false));
        EXPECT_EQ(fileBytes(data), unknown);
        // Nothing of the failed opening blocks a later one once the file is mended.
        writeData(good);
        ASSERT_FALSE(openStore(m_documents).has_value());
        EXPECT_EQ(surveyBox().length(), 3u);
    }
}

// Holds the start-up open at its start until the test releases it.
class OpenGate {
public:
    // The hook has to run on a thread other than the test's, because it blocks there while the
    // test goes on and later calls release. Other kinds of operation pass straight through.
    OpenGate() {
        ops::runner().setBatchHook([this](ops::Kind kind) {
            if (kind != ops::Kind::Open) return;
            std::unique_lock lock(m_mutex);
            m_held = true;
            // The condition is tested before waiting, so a release that came first is not missed,
            // and a spurious wake-up does not let the opening go on.
            m_changed.wait(lock, [this] { return m_released; });
        });
    }
    // Releasing first matters when a failed ASSERT leaves the test early: the opening would
    // otherwise wait forever. The hook is then removed because it captures this object.
    ~OpenGate() {
        release();
        ops::runner().setBatchHook({});
    }
    bool held() {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

// Leaves the records on disk with the boxes closed, so that a following startUp has to load them
// afresh.
void storeResponses(const QString& documents, int count) {
    ASSERT_FALSE(openStore(documents).has_value());
    for (int i = 0; i < count; ++i) {
        SurveyResponseFields r;
        r.questionId = QString::number(i);
        surveyBox().add(store::RecordPtr(std::make_shared<SurveyResponse>(r)));
    }
    appStore().closeAll();
}

// The window comes up while the boxes are still loading; the store is already locked
// then, and readers and writers that come early wait for the loading through the runner.
TEST_F(StartupTest, TheWindowIsShownBeforeTheBoxesLoad) {
    storeResponses(m_documents, 3);
    // Created before startUp, since the hook must be in place when the opening begins.
    OpenGate gate;
    StartupResult started = startUp(*qApp, m_documents);
    ASSERT_TRUE(started.window) << started.error.toStdString();
    EXPECT_TRUE(started.window->isVisible());
    ASSERT_TRUE(waitFor([&] { return gate.held(); }));

    EXPECT_EQ(openBoxes(), std::vector<bool>(4, false));
    EXPECT_EQ(ops::runner().activity().running, ops::Kind::Open);
    EXPECT_TRUE(ops::runner().isOpening());
    // Another opener of the folder is refused at once: the locks are held.
    for (const char* name : kBoxNames) {
        SCOPED_TRACE(name);
        // A store of its own, so its attempt meets the lock files as another opener would and not
        // the boxes of appStore.
        store::Store other;
        other.setLogSink([](std::string_view) {});
        other.setHomeDirectory(m_documents.toStdString());
        EXPECT_THROW(other.openBox(name), std::system_error);
    }

    std::optional<std::size_t> readCount;
    ops::runner().read<std::size_t>(
        started.window.get(), boxes::kSurveyResponses, surveyResponseType(),
        [](const std::vector<store::Value>& values) { return values.size(); },
        [&](std::size_t n) { readCount = n; },
        [&](const QString& e) { ADD_FAILURE() << e.toStdString(); });
    std::optional<std::size_t> writerSaw;
    bool writerDone = false;
    ops::runner().startWriter(
        ops::Kind::Import, started.window.get(),
        [&](ops::Writer& w) { w.commit([&](store::Store&) { writerSaw = surveyBox().length(); }); },
        [&](ops::Outcome) { writerDone = true; });
    // Gives results that were delivered too early a chance to arrive, so the two checks below can
    // catch them.
    QCoreApplication::processEvents();
    EXPECT_FALSE(readCount.has_value());  // held behind the open
    EXPECT_FALSE(writerSaw.has_value());

    gate.release();
    ASSERT_TRUE(waitFor([&] { return readCount.has_value() && writerDone; }));
    EXPECT_EQ(readCount, 3u);
    EXPECT_EQ(writerSaw, 3u);
    EXPECT_EQ(openBoxes(), std::vector<bool>(4, true));
    EXPECT_FALSE(ops::runner().isOpening());
    EXPECT_TRUE(presented().isEmpty());
    EXPECT_TRUE(started.window->isVisible());
}

// A box that cannot be loaded after the window came up: the user gets the start-up error,
// the window closes, the event loop ends with status 1, and no lock is left behind.
TEST_F(StartupTest, AFailedLoadAfterTheWindowReachesTheUser) {
    storeResponses(m_documents, 2);
    {
        // Replaces the third box's file after the store was closed; the first box still holds two
        // good records.
        QFile f(QDir(m_documents).filePath("averageddatacode.box"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(undecodableFrame());
    }
    {
        SCOPED_TRACE("start-up alone");
        OpenGate gate;
        StartupResult started = startUp(*qApp, m_documents);
        ASSERT_TRUE(started.window) << started.error.toStdString();
        ASSERT_TRUE(waitFor([&] { return gate.held(); }));
        EXPECT_TRUE(started.window->isVisible());
        EXPECT_TRUE(presented().isEmpty());
        gate.release();
        ASSERT_TRUE(waitFor([&] { return !presented().isEmpty(); }));
        ASSERT_EQ(presented().size(), 1);
        EXPECT_TRUE(presented().first().contains("averageddatacode"))
            << presented().first().toStdString();
        EXPECT_TRUE(presented().first().contains("cannot be read"))
            << presented().first().toStdString();
        EXPECT_FALSE(started.window->isVisible());
        // Loading through the runner is all or nothing: the two boxes before the bad one are not
        // left open, as they are when openStore fails.
        EXPECT_EQ(openBoxes(), std::vector<bool>(4, false));
        store::Store other;  // every lock was given back
        other.setHomeDirectory(m_documents.toStdString());
        for (const char* name : kBoxNames) EXPECT_NO_THROW(other.lockBox(name)) << name;
    }
    {
        SCOPED_TRACE("through the event loop");
        // The notice from the first part would otherwise be counted again by presented.
        m_dialogs.notices.clear();
        bool windowSeen = false;
        // Only a guard against a hang: the failure ends the loop long before.
        QTimer guard;
        guard.setSingleShot(true);
        // 99 differs from the expected status 1, so a loop ended by the guard fails the check.
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        // Looks for the window while the notice is up, because it is closed by the time
        // runApplication returns.
        m_dialogs.whileShown = [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                windowSeen = windowSeen || (qobject_cast<MyApp*>(w) && w->isVisible());
        };
        const int status = runApplication(*qApp, m_documents);
        EXPECT_EQ(status, 1);
        ASSERT_EQ(presented().size(), 1);
        EXPECT_TRUE(windowSeen);  // the error comes over the window
        EXPECT_EQ(openBoxes(), std::vector<bool>(4, false));
    }
}

// A second instance finds the boxes locked by the first: it presents the error, shows no
// window and ends with a non-zero status; the first keeps running.
TEST_F(StartupTest, SecondInstanceReportsTheLockAndExits) {
#if defined(_WIN32)
    GTEST_SKIP() << "Windows gives the first process the profile's Documents folder whatever "
                    "HOME says: it would open the user's own store, not this test's";
#endif
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // With HOME set to the temporary folder, the child's Documents folder is m_documents, the same
    // store that this process opens below.
    env.insert("HOME", m_dir.path());
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));  // no user-dirs: ~/Documents
    first.setProcessEnvironment(env);
    first.start(KORVELA_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted());
    // Boxes are taken in order, so once the last lock file exists the child has got to all four.
    const QString lastLock = QDir(m_documents).filePath("aggregateddataname.lock");
    ASSERT_TRUE(waitFor([&] { return QFile::exists(lastLock); }))
        << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitFor([&] { return first.state() == QProcess::Running; }));

    const int status = runApplication(*qApp, m_documents);
    EXPECT_NE(status, 0);
    ASSERT_EQ(presented().size(), 1);
    EXPECT_FALSE(presented().first().isEmpty());
    EXPECT_EQ(openBoxes(), std::vector<bool>(4, false));  // stopped at the first box
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<MyApp*>(w) && w->isVisible());

    EXPECT_EQ(first.state(), QProcess::Running);
    // The child would run on by itself; waiting afterwards makes sure it has ended before its
    // QProcess and the folder go away.
    first.kill();
    first.waitForFinished();
}

}  // namespace
