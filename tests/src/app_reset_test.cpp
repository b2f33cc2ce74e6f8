// "Clear All Data" on real files: every box ends empty with a 0-byte data file, keys start
// again at 0, and a box that cannot be emptied is reported while the others are still emptied.
#include "datasets/app_reset.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "operations/app_store.h"
#include "record/survey_response.g.h"
#include "support/faulty_file_system.h"

namespace {

// The survey box must stay first: openAndFill opens it with its record type and then loops from
// index 1, opening the rest without one.
const std::vector<const char*> kBoxes = {boxes::kSurveyResponses, boxes::kAveragedDataName,
                                         boxes::kAveragedDataCode, boxes::kAggregatedDataName};

// The directory is declared before the store, so the store is destroyed first and its files still
// exist while it shuts down. Each fixture gets its own directory, which keeps the tests and the
// rounds of a loop apart.
struct AppStoreFixture {
    QTemporaryDir dir;
    store::Store s;
    explicit AppStoreFixture(std::shared_ptr<store::FileSystem> fs = nullptr) {
        s.setHomeDirectory(dir.path().toStdString());
        s.setLogSink([](std::string_view) {});
        s.registerAdapter(std::make_shared<SurveyResponseAdapter>(1));
        // The replacement goes in before any box is opened, so opening and filling already run
        // through it. Without an argument the store keeps the file system it has.
        if (fs) s.setFileSystem(std::move(fs));
    }
    // Opens the four boxes as start-up does and fills them.
    void openAndFill() {
        s.openBox(boxes::kSurveyResponses, surveyResponseType());
        for (std::size_t i = 1; i < kBoxes.size(); ++i) s.openBox(kBoxes[i]);
        SurveyResponseFields r;
        r.questionId = "1";
        r.answer = "A lot";
        r.responseTimeType = "";
        // The two records are added without keys of their own, so the automatic key counter has
        // moved before a clear. A counter that was not reset would show in the next add.
        s.box(boxes::kSurveyResponses, surveyResponseType())
            .addAll({store::Value(store::RecordPtr(std::make_shared<SurveyResponse>(r))),
                     store::Value(store::RecordPtr(std::make_shared<SurveyResponse>(r)))});
        // The averaged-code box gets no entry, so a clear after this also meets an open box that
        // is already empty.
        s.box(boxes::kAveragedDataName).put(store::Key::text("Ann  Lee"), store::Value(1.5));
        s.box(boxes::kAggregatedDataName).put(store::Key::text("9"), store::Value(2.5));
    }
    qint64 fileSize(const char* box) const {
        return QFileInfo(dir.filePath(QString::fromLatin1(box).toLower() + ".box")).size();
    }
};

}  // namespace

TEST(SoftClearStoreData, EmptyStoreGivesFourEmptyDataFiles) {
    AppStoreFixture f;
    EXPECT_EQ(softClearStoreData(f.s), std::nullopt);  // opens the boxes that are not open
    for (const char* name : kBoxes) {
        EXPECT_TRUE(f.s.isBoxOpen(name)) << name;
        // Existence needs its own check, because QFileInfo reports a size of 0 for a missing file
        // too.
        EXPECT_TRUE(QFileInfo::exists(f.dir.filePath(QString::fromLatin1(name).toLower() + ".box")))
            << name;
        EXPECT_EQ(f.fileSize(name), 0) << name;
    }
    // The clear has to open this box with its record type, or later typed access to it would not
    // work.
    EXPECT_NO_THROW(f.s.box(boxes::kSurveyResponses, surveyResponseType()));
}

TEST(SoftClearStoreData, EmptiesEveryBoxAndKeysStartAgainAtZero) {
    AppStoreFixture f;
    f.openAndFill();
    EXPECT_EQ(softClearStoreData(f.s), std::nullopt);
    for (const char* name : kBoxes) {
        EXPECT_EQ(f.fileSize(name), 0) << name;
        // The name is turned into a std::string so that the texts are compared; comparing two char
        // pointers would compare addresses.
        auto& box = std::string(name) == boxes::kSurveyResponses
                        ? f.s.box(name, surveyResponseType())
                        : f.s.box(name);
        EXPECT_TRUE(box.isEmpty()) << name;
        EXPECT_EQ(box.deletedCount(), 0u);
        // A counter of -1 means no key has been given out, so the next add takes -1 + 1 = 0, as
        // the end of this test checks.
        EXPECT_EQ(box.autoKey(), -1);
    }
    SurveyResponseFields r;
    r.questionId = "2";
    r.answer = "A little bit";
    EXPECT_EQ(f.s.box(boxes::kSurveyResponses, surveyResponseType())
                  .add(store::Value(store::RecordPtr(std::make_shared<SurveyResponse>(r)))),
              0u);
}

TEST(SoftClearStoreData, ReportsABoxThatCouldNotBeEmptiedAndStillEmptiesTheOthers) {
    struct Case {
        const char* failing;
        int failures;
        bool reported;
    };
    // Two failures use up both attempts, so the error is returned; after one failure the second
    // attempt succeeds and nothing is reported. Both files named here hold entries after
    // openAndFill, so a failed clear leaves a size other than 0.
    const std::vector<Case> cases = {
        {"averageddataname.box", 1, false},  // the second attempt empties it
        {"averageddataname.box", 2, true},
        {"surveyresponses.box", 1, false},
        {"surveyresponses.box", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failing << " failing " << c.failures << " times");
        // The test keeps its own shared pointer, so it can still change the faults after the store
        // has taken the file system.
        auto fs = std::make_shared<storetest::FaultyFileSystem>();
        fs->faults->pathSuffix = c.failing;
        AppStoreFixture f(fs);
        f.openAndFill();
        // The failures are set only after the boxes are filled, so opening and filling cannot use
        // up the count.
        fs->faults->truncateFailures = c.failures;
        const auto result = softClearStoreData(f.s);
        EXPECT_EQ(result.has_value(), c.reported);
        if (result) {
            EXPECT_TRUE(result->contains("Cannot truncate")) << result->toStdString();
        }
        for (const char* name : kBoxes) {
            const bool isFailing = QString::fromLatin1(name).toLower() + ".box" == c.failing;
            // Two truth values are compared: a file must be empty unless it is the failing one and
            // the failure was reported. With "averageddataname.box" failing twice the right side
            // is false, so that file must still have content while the other three must be empty.
            EXPECT_EQ(f.fileSize(name) == 0, !(isFailing && c.reported)) << name;
        }
    }
}

TEST(SoftClearStoreData, ClosedBoxIsOpenedAgainAndEmptied) {
    AppStoreFixture f;
    f.openAndFill();
    // The closed box still has its entry on disk, so a clear that went only through open boxes
    // would leave it there.
    f.s.box(boxes::kAggregatedDataName).close();
    EXPECT_EQ(softClearStoreData(f.s), std::nullopt);
    EXPECT_TRUE(f.s.isBoxOpen(boxes::kAggregatedDataName));
    EXPECT_EQ(f.fileSize(boxes::kAggregatedDataName), 0);
}

// The copies of damaged file tails that opening kept aside hold student rows: they go with
// the boxes. Files that are not such copies stay.
TEST(SoftClearStoreData, DeletesTheKeptCopiesOfDamagedTails) {
    AppStoreFixture f;
    f.openAndFill();
    // ASSERT_TRUE returns from the function it stands in, which must return void. Here it leaves
    // only the lambda, and the test goes on with a recorded failure.
    const auto write = [&f](const QString& name) {
        QFile file(f.dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Ann,Lee,7");
    };
    // Three boxes have copies, and two copies of one box differ only by a final "-1", so matching
    // a single fixed name per box would miss some.
    const QStringList copies = {"surveyresponses.box.damaged-20260101T090000",
                                "surveyresponses.box.damaged-20260101T090000-1",
                                "averageddataname.box.damaged-20260102T090000",
                                "aggregateddataname.box.damaged-20260103T090000"};
    for (const QString& name : copies) write(name);
    // This file lies in the same directory, so a clear that simply wiped the directory would fail
    // the test.
    write("notes.txt");
    EXPECT_EQ(softClearStoreData(f.s), std::nullopt);
    for (const QString& name : copies)
        EXPECT_FALSE(QFileInfo::exists(f.dir.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(f.dir.filePath("notes.txt")));
}

// A copy that cannot be deleted is reported: the user must not be told all data is gone.
TEST(SoftClearStoreData, ReportsACopyThatCannotBeDeleted) {
    AppStoreFixture f;
    f.openAndFill();
    const QString copy = f.dir.filePath("surveyresponses.box.damaged-20260101T090000");
    // The folder has a child, so neither removing it as a file nor removing it as an empty folder
    // can work.
    QDir().mkpath(copy + "/inside");  // a folder under the name: the deletion fails
    const std::optional<QString> error = softClearStoreData(f.s);
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("surveyresponses.box.damaged-20260101T090000"))
        << error->toStdString();
    // The error about the copy must not stop the emptying of the boxes.
    for (const char* name : kBoxes) EXPECT_EQ(f.fileSize(name), 0) << name;
}
