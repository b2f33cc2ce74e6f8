// Pictures of the follow-up list, the reports and the dataset tables, for checking the look
// by eye. Runs only when KORVELA_SCREEN_SHOTS names a folder to write the PNG and PDF files
// into.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>

#include "charts/averaged_individual_data_chart_page_by_name.h"
#include "charts/chart_emo.h"
#include "charts/chart_sleep.h"
#include "charts/emo_wellbeing_stats.h"
#include "charts/follow_up_pack.h"
#include "charts/wellbeing_changes_page.h"
#include "dataset_test_support.h"
#include "screens/data_management_page.h"
#include "screens/data_visualization_page.h"
#include "screens/home_page.h"
#include "screens/my_data_page.h"
#include "screens/select_name_page.h"
#include "support/wait_for.h"
#include "tables/show_aggregated_data_page_by_name.h"
#include "tables/show_averaged_data_page_by_name.h"
#include "ui/message_bar.h"
#include "ui/note_panel.h"
#include "ui/theme.h"

namespace {

// Fills the store with made-up students, opens the real pages on the shared m_stack and writes
// what it shows to picture files. The tests that need students import rows and create the datasets
// before they open a page; Hubs works without any rows. A picture shows whatever the stack shows
// at that moment, so the order of pushes, pops, clicks and spin box changes decides what each file
// holds. PDFs that pages save go to a recording saver in memory, and keep copies them out. The
// checks cover little more than whether a file could be written, and the look itself is left to
// the viewer.
class ReportShots : public dataset_test::StoreTest {
protected:
    void SetUp() override {
        // The skip returns from SetUp at once, so neither the base set-up nor the test body runs
        // and m_folder stays at its default.
        if (qEnvironmentVariableIsEmpty("KORVELA_SCREEN_SHOTS")) GTEST_SKIP();
        dataset_test::StoreTest::SetUp();
        ui::theme::install(*qApp);
        m_folder = QDir(qEnvironmentVariable("KORVELA_SCREEN_SHOTS"));
    }
    // Resizes the stack itself, so the size stays in force for whatever is shown next until
    // another call changes it. The settle gives the new layout time to be drawn before the grab.
    // The folder must already exist, since saving does not create it. A failed save ends only this
    // helper: the test is marked failed but goes on to its next picture.
    void shoot(const QString& file, QSize size) {
        m_stack->resize(size);
        m_stack->show();
        settle(200);
        ASSERT_TRUE(m_stack->grab().save(m_folder.filePath(file)));
    }
    // The name is both the key the page saved under and the file name on disk, so it must match
    // the page's own choice exactly.
    void keep(const testsupport::RecordingSaver& saver, const QString& name) {
        QFile f(m_folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(saver.written.at(name));
    }
    QDir m_folder;
};

TEST_F(ReportShots, NamesakesInThePickerAndTheAveragedChart) {
    std::vector<dataset_test::RowSpec> rows;
    // Three of the five share a name: the first two Jack Kings differ only in year, the first and
    // third only in school.
    const struct {
        const char* first;
        const char* last;
        const char* year;
        const char* school;
    } students[] = {
        {"Jack", "King", "9", "Hill School"}, {"Jack", "King", "7", "Hill School"},
        {"Jack", "King", "9", "Vale School"}, {"Anna", "Smith", "8", "Hill School"},
        {"Ben", "Jones", "7", "Hill School"},
    };
    for (const auto& st : students) {
        for (int sitting = 0; sitting < 3; ++sitting) {
            // Sittings fall a week apart, at 0, 10080 and 20160 minutes, with bees scores -2, -1
            // and 0.
            auto r = dataset_test::answerRow("10", "A lot", sitting - 2, sitting * 7 * 24 * 60);
            r.first = st.first;
            r.last = st.last;
            r.yearGroup = st.year;
            r.school = st.school;
            rows.push_back(r);
        }
    }
    importRows(rows);
    createDatasets();
    pushLoaded(new SelectNamePage);
    shoot("picker-namesakes-1000.png", {1000, 700});
    m_stack->pop();
    pushLoaded(new AveragedIndividualDataChartPageByName(QStringLiteral("Jack  King")));
    // Comes on top of the 200 that shoot waits itself.
    settle(500);
    shoot("averaged-namesakes-1000.png", {1000, 700});
}

TEST_F(ReportShots, ChangesListAndReports) {
    const char* firsts[] = {"Anna", "Ben", "Chloe", "Daniel", "Ella", "Finn", "Grace", "Harry"};
    const char* lasts[] = {"Smith", "Jones", "Taylor", "Brown", "Williams", "Wilson"};
    const char* answers[] = {"Not at all", "A little bit", "Quite a bit", "A lot"};
    const char* questions[] = {"7", "8", "9", "10", "11", "12", "13", "14"};
    std::vector<dataset_test::RowSpec> rows;
    for (int s = 0; s < 48; ++s) {
        for (int sitting = 0; sitting < 6; ++sitting) {
            // Scores stay within -9 to 9 and wrap, which gives sudden falls among the rises.
            // Student 1 moves in steps of 4 and gets -2, 2, 6, -9, -5, -1.
            const std::int64_t bees = ((s * 7 + sitting * (s % 5 + 3)) % 19) - 9;
            for (int q = 0; q < 8; ++q) {
                // All eight answers of a sitting carry the same bees score and lie a minute apart;
                // question index 3 of the second sitting is at 20160 + 3 minutes.
                auto r = dataset_test::answerRow(questions[q], answers[(s + q + sitting) % 4], bees,
                                                 sitting * 14 * 24 * 60 + q);
                r.first = QString::fromLatin1(firsts[s % 8]);
                // First and last names pair up afresh only for 24 students, so the suffix keeps
                // the other 24 distinct: student 0 is Anna Smith, student 24 Anna Smith-Lee.
                r.last = QString::fromLatin1(lasts[s % 6]) + (s >= 24 ? "-Lee" : "");
                r.yearGroup = QString::number(7 + s % 5);
                r.sex = s % 2 ? QStringLiteral("Male") : QStringLiteral("Female");
                rows.push_back(r);
            }
        }
    }
    importRows(rows);
    createDatasets();
    // Must be in place before the first save button is clicked, and lasts to the end of the test.
    testsupport::Installed<testsupport::RecordingSaver> saver;

    m_stack->push(new DataVisualizationPage);
    shoot("visualization-1280.png", {1280, 800});
    auto* changes = pushLoaded(new WellbeingChangesPage);
    shoot("changes-1280.png", {1280, 800});
    shoot("changes-800.png", {800, 600});
    // These criteria stay set for the report pack saved below.
    changes->fallSpin()->setValue(6);
    changes->lowRunSpin()->setValue(2);
    shoot("changes-criteria-800.png", {800, 600});
    const QString pack = runUntilMessage([changes] { changes->saveReportsButton()->click(); });
    std::printf("%s\n", qPrintable(pack));
    const QString packName = follow_up_pack::fileBaseName(QDate::currentDate()) + ".pdf";
    keep(saver, packName);

    // Taking the front needs at least one student in the list, so the scores and criteria above
    // have to leave one.
    auto* menu = new MyDataPage(changes->shown().front()->name);
    m_stack->push(menu);
    shoot("student-menu-1280.png", {1280, 800});
    shoot("student-menu-800.png", {800, 600});
    const QString saved =
        runUntilMessage([menu] { menu->findChild<QPushButton*>("SaveReportPdf")->click(); });
    shoot("student-report-saved-800.png", {800, 600});
    // The file name is whatever follows the last slash of the message, so the message has to end
    // with the saved path.
    keep(saver, saved.section('/', -1));
    std::printf("%s\n", qPrintable(saved));

    auto* stats = pushLoaded(new EmoWellbeingStats);
    shoot("stats-1280.png", {1280, 800});
    shoot("stats-800.png", {800, 600});
    runUntilMessage([stats] { stats->findChild<QPushButton*>("saveStatsReport")->click(); });
    keep(saver, "wellbeing_report.pdf");

    pushLoaded(new ShowAveragedDataPageByName);
    shoot("averaged-table-1280.png", {1280, 800});
    shoot("averaged-table-800.png", {800, 600});
    pushLoaded(new ShowAggregatedDataPageByName);
    shoot("aggregated-table-1280.png", {1280, 800});
    shoot("aggregated-table-800.png", {800, 600});
}

// A student's charts under a very long name: the title wraps, the name stays whole.
// The hubs at a laptop's size and at the smallest supported, Data Management with an
// import's note and two bars over it.
TEST_F(ReportShots, Hubs) {
    const auto both = [this](const QString& name) {
        shoot(name + "-1280.png", {1280, 800});
        shoot(name + "-800.png", {800, 600});
    };
    m_stack->returnHome(new HomePage);
    both("home");
    auto* management = new DataManagementPage;
    m_stack->push(management);
    both("data-management");
    // The plain pictures are taken first because the note and bars go onto this same page. No
    // import or export runs here: the texts are fixed and the actions do nothing.
    ui::showNote(management, {QStringLiteral("Import of class_list.csv at 12:31:05 PM"),
                              QStringLiteral("Imported 12 new rows; 1 row failed."),
                              {QStringLiteral("Details"), [] {}}});
    ui::showMessage(management, QStringLiteral("Created aggregated data."));
    ui::showMessage(management, QStringLiteral("Exported raw data."),
                    {QStringLiteral("Open folder"), [] {}});
    both("data-management-note");
    m_stack->push(new DataVisualizationPage);
    both("visualization");
}

TEST_F(ReportShots, StudentChartsWithAVeryLongName) {
    std::vector<dataset_test::RowSpec> rows;
    for (int sitting = 0; sitting < 9; ++sitting) {
        // Nine sittings two weeks apart climb from -3 to 3, then drop back to -3 at the eighth,
        // while the answers alternate.
        auto r = dataset_test::answerRow("10", sitting % 2 ? "A lot" : "A little bit",
                                         sitting % 7 - 3, sitting * 14 * 24 * 60);
        r.first = QStringLiteral("Maximiliana Alexandrina");
        r.last = QStringLiteral("Konstantinopoulou-Wolfeschlegelsteinhausen van der Berg");
        rows.push_back(r);
    }
    importRows(rows);
    const QString name = rows.front().first + u' ' + rows.front().last;
    // Waits for the page to report its data loaded, since the fixed pause in shoot does not depend
    // on loading.
    const auto openChart = [this](StudentChartPage* chart) {
        m_stack->push(chart);
        waitFor([&] { return chart->hasLoaded(); });
    };
    openChart(new MyChartSleep(StudentIdentity::named(name)));
    shoot("long-name-sleep-1280.png", {1280, 800});
    shoot("long-name-sleep-800.png", {800, 600});
    m_stack->pop();
    openChart(new MyEmoPage(StudentIdentity::named(name)));
    shoot("long-name-emo-1280.png", {1280, 800});
    shoot("long-name-emo-800.png", {800, 600});
}

}  // namespace
