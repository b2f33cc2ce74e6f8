// The averaged and aggregated tables, and the dataset buttons of the averaged-data hub.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <tuple>

#include "dataset_test_support.h"
#include "datasets/data_by_name.h"
#include "datasets/data_by_name_aggregated.h"
#include "record/record_values.h"
#include "screens/average_by_name_page.h"
#include "support/patience.h"
#include "support/wait_for.h"
#include "tables/show_aggregated_data_page_by_name.h"
#include "tables/show_averaged_data_page_by_name.h"

namespace {

using RecordingFileSaver = testsupport::Installed<testsupport::RecordingSaver>;
using dataset_test::RowSpec;

// The table tests put records into the boxes, either through the real import and build or by hand,
// open a table page on the stack and read back the texts its model shows. Comparing texts covers
// the order of the rows, the headers and the number format at once. The boxes have to be filled
// before the page is opened, because the tests read what the page loaded at that point.
class DatasetTables : public dataset_test::StoreTest {
protected:
    static RowSpec row(const char* question, const char* answer, std::optional<std::int64_t> bees,
                       std::int64_t minute) {
        RowSpec s = dataset_test::answerRow(question, answer, bees, minute);
        s.first = QStringLiteral("Cara");
        s.last = QStringLiteral("Diaz");
        return s;
    }

    // Cara Diaz (year 7, female): BEES -2, 2, 2 on three responses and Sleep "Not at all"
    // + "A lot"; Al, without a last name or school (year 10, male), BEES 5.
    void buildDatasets() {
        // The BEES mean is (-2 + 2 + 2) / 3 = 0.67; the two Sleep rows have no BEES and do not
        // count in it. The minutes 0 to 3 give the first and last response times, 09:00 and 09:03.
        importRows({row("1", "Yes", -2, 0), row("1", "Yes", 2, 1), row("1", "Yes", 2, 2),
                    row("10", "Not at all", std::nullopt, 2), row("10", "A lot", std::nullopt, 3)});
        RowSpec spec = row("1", "Yes", 5, 30);
        spec.first = QStringLiteral("Al");
        spec.school = std::nullopt;
        spec.yearGroup = QStringLiteral("10");
        spec.sex = QStringLiteral("Male");
        // The last name is removed from the finished record's fields and a second record is made
        // from them, which goes straight into the box. It has to be there before createDatasets,
        // or Al would be missing from both datasets.
        SurveyResponseFields fields = dataset_test::makeRow(spec)->fields();
        fields.lastName = std::nullopt;
        auto al = std::make_shared<SurveyResponse>(fields);
        surveyBox().add(store::RecordPtr(al));
        createDatasets();
    }

    template <class Table>
    Table* open() {
        // Tests read the rows right after this call, so it must not return before the page has
        // loaded.
        return pushLoaded(new Table);
    }
    static QTableView* list(ui::Page* page) {
        return page->findChild<QTableView*>(QStringLiteral("RecordTable"));
    }
    // Each row as "Header: text" per column, in the order shown.
    static std::vector<QStringList> cards(ui::Page* page) {
        // A page without a table gives an empty vector, so callers assert the row count before
        // they index into it. The position within a row is the model's column number, which is
        // what indices such as [0][11] refer to.
        std::vector<QStringList> out;
        QTableView* t = list(page);
        if (t == nullptr) return out;
        const QAbstractItemModel* m = t->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->headerData(c, Qt::Horizontal).toString() + QStringLiteral(": ") +
                             m->index(r, c).data().toString();
            out.push_back(cells);
        }
        return out;
    }
    static QString emptyText(ui::Page* page) {
        auto* label = page->findChild<QLabel*>(QStringLiteral("EmptyText"));
        return label ? label->text() : QString();
    }
};

TEST_F(DatasetTables, AveragedRowsShowEveryColumnInStandardTextForm) {
    buildDatasets();
    auto* table = open<ShowAveragedDataPageByName>();
    EXPECT_EQ(table->title(), QStringLiteral("Averaged Data"));
    EXPECT_FALSE(table->isLoading());
    const std::vector<QStringList> shown = cards(table);
    ASSERT_EQ(shown.size(), 2u);

    // Key order: "Al" before "Cara  Diaz".
    EXPECT_EQ(shown[0][0], QStringLiteral("Name: Al null"));
    // A missing school shows as N/A, whereas the missing last name is written into the name as
    // null.
    EXPECT_EQ(shown[0][1], QStringLiteral("School: N/A"));
    EXPECT_EQ(shown[0][3], QStringLiteral("Sex: Male"));
    // Al has a single response with BEES 5, which counts as high: 0 of 1 are low and 1 of 1 is
    // high.
    EXPECT_EQ(shown[0][11], QStringLiteral("Percentage of Low BEES: 0.00%"));
    EXPECT_EQ(shown[0][15], QStringLiteral("Percentage of High BEES: 100.00%"));

    // One of three BEES values is low (-2) and two are moderate (2), hence 33.33% and 66.67%.
    // Measures without an answer show 0.0 and not N/A.
    EXPECT_EQ(shown[1], (QStringList{
                            "Name: Cara Diaz",
                            "School: Hill School",
                            "Year Group: 7",
                            "Sex: Female",
                            "Response Time First: 2024-03-05 09:00:00.000Z",
                            "Response Time Last: 2024-03-05 09:03:00.000Z",
                            "Response Time Type: Submitted",
                            "Number of Responses: 3",
                            "BEES: 0.67",
                            "BEES Category: mod",
                            "Number of Low BEES: 1",
                            "Percentage of Low BEES: 33.33%",
                            "Number of Moderate BEES: 2",
                            "Percentage of Moderate BEES: 66.67%",
                            "Number of High BEES: 0",
                            "Percentage of High BEES: 0.00%",
                            "Enjoy School: 0.0",
                            "Exercise: 0.0",
                            "Focus: 0.0",
                            "Sleep: 1.55",
                            "Friends: 0.0",
                            "Students: 0.0",
                            "Family: 0.0",
                        }));

    // After a restart the records read back from disk show the same.
    reopenStore();
    EXPECT_EQ(cards(open<ShowAveragedDataPageByName>()), shown);
}

TEST_F(DatasetTables, AggregatedRowsShowNotAvailableForAMissingSex) {
    buildDatasets();
    auto* table = open<ShowAggregatedDataPageByName>();
    // Its rows are year groups, as its title says.
    EXPECT_EQ(table->title(), QStringLiteral("Aggregated Data (by year & sex)"));
    const std::vector<QStringList> shown = cards(table);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1][0], QStringLiteral("Year Group: 10"));  // after 7, unlike the box
    // The one student of year 7 is female, so the totals equal the female means. A sex without
    // students has no mean and shows N/A, but its count is a real 0.
    EXPECT_EQ(shown[0], (QStringList{
                            "Year Group: 7",
                            "BEES Total: 0.67",
                            "BEES Male: N/A",
                            "BEES Female: 0.67",
                            "Enjoy School Total: 0.0",
                            "Enjoy School Male: N/A",
                            "Enjoy School Female: 0.0",
                            "Exercise Total: 0.0",
                            "Exercise Male: N/A",
                            "Exercise Female: 0.0",
                            "Focus Total: 0.0",
                            "Focus Male: N/A",
                            "Focus Female: 0.0",
                            "Sleep Total: 1.55",
                            "Sleep Male: N/A",
                            "Sleep Female: 1.55",
                            "Friends Total: 0.0",
                            "Friends Male: N/A",
                            "Friends Female: 0.0",
                            "Students Total: 0.0",
                            "Students Male: N/A",
                            "Students Female: 0.0",
                            "Family Total: 0.0",
                            "Family Male: N/A",
                            "Family Female: 0.0",
                            "Year Group Num: 1",
                            "Male Num: 0",
                            "Female Num: 1",
                        }));
    EXPECT_EQ(shown[1][2], QStringLiteral("BEES Male: 5.0"));
    EXPECT_EQ(shown[1][3], QStringLiteral("BEES Female: N/A"));

    reopenStore();
    EXPECT_EQ(cards(open<ShowAggregatedDataPageByName>()), shown);
}

TEST_F(DatasetTables, AggregatedMeansShowTwoDecimalsAndAMissingYearGroupAsNoYearGroup) {
    // 5.9 / 3 = 1.9666..., shown as 1.97. This record holds BEES_Male as null and has no
    // Year_Group key at all, so both kinds of missing value are covered.
    store::Map record{{"BEES_Total", (1.9 + 2.0 + 2.0) / 3}, {"BEES_Male", store::Value()}};
    auto& box = dynamicBox(boxes::kAggregatedDataName);
    box.put(store::Key::text("x"), store::Value(record));
    box.put(store::Key::text("y"), store::Value(store::Map{{"Year_Group", " "}}));
    box.put(store::Key::text("z"), store::Value(store::Map{{"Year_Group", "9"}}));
    box.put(store::Key::text("Unknown"), store::Value(store::Map{{"Year_Group", "Unknown"}}));
    const std::vector<QStringList> shown = cards(open<ShowAggregatedDataPageByName>());
    ASSERT_EQ(shown.size(), 4u);
    QStringList titles;
    for (const QStringList& card : shown) titles << card[0];
    // Year 9 first; then the absent, blank and "Unknown" year groups in text order.
    EXPECT_EQ(titles, (QStringList{"Year Group: 9", "Year Group: No year group",
                                   "Year Group: No year group", "Year Group: No year group"}));
    // Row 1 is the record "x": an absent year group sorts before a blank one and before "Unknown".
    EXPECT_EQ(shown[1][1], QStringLiteral("BEES Total: 1.97"));
    EXPECT_EQ(shown[1][2], QStringLiteral("BEES Male: N/A"));
    // The last of 28 columns: the year group, 24 means and 3 counts. A count whose key is absent
    // reads N/A, unlike the 0 of a sex that was counted and had no students.
    EXPECT_EQ(shown[1][27], QStringLiteral("Female Num: N/A"));
}

// A column sorted ascending, as shown; waits until the rows are rearranged.
QStringList sortedBy(RecordTablePage* page, const QString& header) {
    RecordTableModel* m = page->model();
    int column = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() == header) column = c;
    EXPECT_GE(column, 0) << header.toStdString();
    // The sort may finish after this call returns, so the rows are read once the model reports
    // that it is no longer arranging them.
    m->sort(column, Qt::AscendingOrder);
    waitFor([&] { return !m->isArranging(); });
    QStringList shown;
    for (int r = 0; r < m->rowCount(); ++r) shown << m->index(r, column).data().toString();
    return shown;
}

// Columns of numbers sort by the number (9 before 10, missing last), whether they show it
// in full, rounded or as a percentage; columns of text sort by text.
TEST_F(DatasetTables, NumberColumnsSortByNumberTextColumnsByText) {
    const auto averagedRecord = [](const char* school, const char* year, double bees, double low) {
        return store::Value(store::Map{
            {"School", school}, {"Year Group", year}, {"BEES", bees}, {"prop_low", low}});
    };
    auto& averagedBox = dynamicBox(boxes::kAveragedDataName);
    // The box order a, b, c differs from the expected order of each case, so a sort that did
    // nothing would fail. As text, "10" would come before "9" and "100.00%" before "5.00%".
    averagedBox.put(store::Key::text("a"), averagedRecord("b", "10", 10.5, 40.0));
    averagedBox.put(store::Key::text("b"), averagedRecord("C", "9", 9.25, 5.0));
    averagedBox.put(store::Key::text("c"), averagedRecord("a", "x", -1.0, 100.0));
    auto* averaged = open<ShowAveragedDataPageByName>();
    // A year group that is not a number ("x") follows the numbers. School ignores case: by
    // character code "C" would come before "a".
    const std::pair<const char*, QStringList> averagedCases[] = {
        {"Year Group", {"9", "10", "x"}},
        {"BEES", {"-1.0", "9.25", "10.5"}},
        {"Percentage of Low BEES", {"5.00%", "40.00%", "100.00%"}},
        {"School", {"a", "b", "C"}},
    };
    for (const auto& [header, expected] : averagedCases)
        EXPECT_EQ(sortedBy(averaged, QString::fromLatin1(header)), expected) << header;

    auto& aggregatedBox = dynamicBox(boxes::kAggregatedDataName);
    // Year 9 has no mean and must end up last in that column; as text, its 100 students would come
    // before 12 and 9.
    const std::tuple<const char*, store::Value, std::int64_t> groups[] = {
        {"7", store::Value(10.5), 12}, {"8", store::Value(9.25), 9}, {"9", store::Value(), 100}};
    for (const auto& [year, bees, students] : groups)
        aggregatedBox.put(
            store::Key::text(year),
            store::Value(store::Map{
                {"Year_Group", year}, {"BEES_Total", bees}, {"Year_Group_Num", students}}));
    auto* aggregated = open<ShowAggregatedDataPageByName>();
    EXPECT_EQ(sortedBy(aggregated, QStringLiteral("BEES Total")),
              (QStringList{"9.25", "10.5", "N/A"}));
    EXPECT_EQ(sortedBy(aggregated, QStringLiteral("Year Group Num")),
              (QStringList{"9", "12", "100"}));
}

TEST(TableNumbers, AtMostTwoDecimalsWhileExportsKeepEveryDigit) {
    // Values are rounded to two decimals and trailing zeros are then dropped down to one: 2.999
    // becomes 3.00 and shows as 3.0. -0.001 rounds to zero and loses its sign. Integers get no
    // decimal point, and text passes unchanged.
    const std::pair<store::Value, const char*> cases[] = {
        {store::Value(2.1100000000000003), "2.11"},
        {store::Value(0.6666666666666666), "0.67"},
        {store::Value(1.55), "1.55"},
        {store::Value(2.0), "2.0"},
        {store::Value(2.999), "3.0"},
        {store::Value(-2.346), "-2.35"},
        {store::Value(-0.001), "0.0"},
        {store::Value(std::int64_t{3}), "3"},
        {store::Value("text"), "text"},
        {store::Value(), "N/A"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(record_values::shortText(&value, QStringLiteral("N/A")), QString::fromUtf8(text))
            << text;
    // A null pointer gives the same placeholder as a stored null, so a caller can pass on the
    // result of a lookup that found nothing.
    EXPECT_EQ(record_values::shortText(nullptr, QStringLiteral("N/A")), QStringLiteral("N/A"));
}

TEST_F(DatasetTables, EmptyBoxesSayWhatIsMissingAndWhereToGetIt) {
    // Without survey data both tables send the user to the import first; the year-group
    // one names what it lacks before the road to it.
    const std::pair<ui::Page*, QString> emptyCases[] = {
        {open<ShowAveragedDataPageByName>(),
         QStringLiteral("No survey data yet. Import a CSV file under Data Management.")},
        {open<ShowAggregatedDataPageByName>(),
         QStringLiteral("No year-group data yet. Import a CSV file under Data Management, then "
                        "create the averaged and the year-group data under Average (by Name).")},
    };
    for (const auto& [page, text] : emptyCases) {
        SCOPED_TRACE(page->title().toStdString());
        EXPECT_EQ(emptyText(page), text);
        EXPECT_EQ(list(page), nullptr);
    }
    // With survey data they name the button that builds their dataset.
    importRows({RowSpec{}});
    // The store now holds survey rows but no built dataset. New pages are opened because the text
    // depends on what the store holds when a page loads.
    EXPECT_EQ(
        emptyText(open<ShowAveragedDataPageByName>()),
        QString::fromUtf8("No averaged data yet. Create it under Data Management \u2192 Average "
                          "(by Name) with \"Create Averaged Data (by Name)\"."));
    EXPECT_EQ(emptyText(open<ShowAggregatedDataPageByName>()),
              QString::fromUtf8("No year-group data yet. Create it under Data Management \u2192 "
                                "Average (by Name): first \"Create Averaged Data (by Name)\", then "
                                "\"Create Aggregated Data (by year & sex)\"."));
}

TEST_F(DatasetTables, LoadFailuresShowTheErrorInsteadOfSpinning) {
    // Two different causes are covered: a value of the wrong kind in an open box, and a box that
    // is not open.
    dynamicBox(boxes::kAveragedDataName).put(store::Key::text("Bad"), store::Value("not a map"));
    dynamicBox(boxes::kAggregatedDataName).close();
    ui::Page* pages[] = {open<ShowAveragedDataPageByName>(), open<ShowAggregatedDataPageByName>()};
    for (ui::Page* page : pages) {
        SCOPED_TRACE(page->title().toStdString());
        EXPECT_FALSE(page->isLoading());
        // errorText holds the bare reason; the label puts "Error: " in front of it.
        EXPECT_FALSE(page->errorText().isEmpty());
        auto* error = page->findChild<QLabel*>(QStringLiteral("PageError"));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text(), QStringLiteral("Error: ") + page->errorText());
    }
}

TEST_F(DatasetTables, HubButtonsStartTheOperationsAndOpenTheTables) {
    RecordingFileSaver saver;
    importRows({row("1", "Yes", 1, 0)});
    auto* hub = new AverageByNamePage;
    m_stack->push(hub);
    // Buttons are found by their exact label, so a renamed button fails here. FAIL returns from
    // the lambda and not from the test.
    auto click = [&](const char* label) {
        for (QPushButton* b : hub->findChildren<QPushButton*>()) {
            if (b->text() == QLatin1StringView(label)) return b->click();
        }
        FAIL() << "no button " << label;
    };
    // The order of the clicks matters: the aggregation reads the averaged data, and the exports
    // should find both datasets built. Waiting for the closing message keeps one operation from
    // starting before the last has ended.
    EXPECT_EQ(runUntilMessage([&] { click("Create Averaged Data (by Name)"); }),
              QStringLiteral("Averaged data (by name) created successfully!"));
    EXPECT_EQ(runUntilMessage([&] { click("Create Aggregated Data (by year & sex)"); }),
              QStringLiteral("Aggregated data (by year) created successfully!"));
    EXPECT_EQ(runUntilMessage([&] { click("Export Averaged Data (by Name)"); }),
              QStringLiteral("Averaged data (by name) exported "
                             "successfully!\n/downloads/averaged_data_by_name.csv"));
    EXPECT_EQ(runUntilMessage([&] { click("Export Aggregated Data (by year & sex)"); }),
              QStringLiteral("Aggregated data (by name) exported "
                             "successfully!\n/downloads/aggregated_data_by_name.csv"));
    EXPECT_EQ(saver.files.size(), 2u);

    click("Show Averaged Data (by name)");
    // The cast gives null if the click opened a different page. The rows arrive after the page is
    // on the stack, hence the wait before they are counted.
    auto* averaged = qobject_cast<ShowAveragedDataPageByName*>(m_stack->top());
    ASSERT_NE(averaged, nullptr);
    ASSERT_TRUE(waitLoaded(averaged));
    EXPECT_EQ(cards(averaged).size(), 1u);
    // Takes the table off again, so that the next page is opened from the hub.
    m_stack->pop();
    click("Show Aggregated Data (by year & sex)");
    auto* aggregated = qobject_cast<ShowAggregatedDataPageByName*>(m_stack->top());
    ASSERT_NE(aggregated, nullptr);
    ASSERT_TRUE(waitLoaded(aggregated));
    EXPECT_EQ(cards(aggregated).size(), 1u);
}

}  // namespace
