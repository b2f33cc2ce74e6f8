// The raw data table: empty and error states, a grid with a header per column and the year
// group on every row, sorting by any column and searching off the UI thread, copying the
// selected rows as tab-separated text, and half a million rows at once.
#include "tables/show_data_page.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "dataset_test_support.h"
#include "record/value_text.h"
#include "support/patience.h"
#include "support/wait_for.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class ShowDataTest : public dataset_test::StoreTest {
protected:
    ShowDataPage* open() {
        auto* page = new ShowDataPage;
        m_stack->push(page);
        m_stack->show();
        EXPECT_TRUE(page->isLoading());
        waitFor([&] { return !page->isLoading(); });
        return page;
    }
    // Waits until a sort or search has rearranged the rows.
    // The model ends its work first; the page's count ("Sorting…") follows an event later.
    static bool waitArranged(const RecordTablePage* page) {
        return waitFor([page] {
            return !page->model()->isArranging() && !page->countText().endsWith(u'\u2026');
        });
    }
    static QStringList headers(const QAbstractItemModel* m) {
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    static QStringList rowTexts(const QAbstractItemModel* m, int row) {
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c) out << m->index(row, c).data().toString();
        return out;
    }
    static QStringList column(const QAbstractItemModel* m, int c) {
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, c).data().toString();
        return out;
    }
    static void addRow(const QString& question, const QString& first, std::optional<QString> year,
                       std::optional<std::int64_t> bees, std::int64_t minute) {
        dataset_test::RowSpec spec;
        spec.question = question;
        spec.first = first;
        spec.yearGroup = std::move(year);
        spec.bees = bees;
        spec.minute = minute;
        surveyBox().add(store::RecordPtr(dataset_test::makeRow(spec)));
    }
    // Questions 2, 10, 1, 3; year groups 10, 7, "Year 9" and none; two names alike but for
    // case.
    static void addFourRows() {
        addRow("2", "Cy", "10", 3, 0);
        addRow("10", "Ann", "7", std::nullopt, 1);
        addRow("1", "Ben", "Year 9", -2, 2);
        addRow("3", "ann", std::nullopt, 1, 3);
    }
};

TEST_F(ShowDataTest, AnEmptyBoxSaysWhereDataComesFrom) {
    ShowDataPage* page = open();
    EXPECT_EQ(page->title(), "Imported Data");
    auto* label = page->findChild<QLabel*>(QStringLiteral("EmptyText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "No survey data yet. Import a CSV file under Data Management.");
    EXPECT_EQ(page->table(), nullptr);
}

TEST_F(ShowDataTest, AClosedBoxShowsTheStoresError) {
    surveyBox().close();
    ShowDataPage* page = open();
    EXPECT_FALSE(page->errorText().isEmpty());
    EXPECT_EQ(page->table(), nullptr);
}

TEST_F(ShowDataTest, AColumnPerFieldWithTheYearGroupInImportOrder) {
    dataset_test::RowSpec spec;
    spec.question = QStringLiteral("7");
    spec.bees = 2;
    auto full = dataset_test::makeRow(spec);
    SurveyResponseFields sparse;
    sparse.questionId = QStringLiteral("10");
    sparse.answer = QStringLiteral("Not at all");
    sparse.responseTime = valuetext::fromCivil({2024, 3, 1, 9, 15, 0, 0}, false);
    surveyBox().add(store::RecordPtr(full));
    surveyBox().add(store::RecordPtr(std::make_shared<SurveyResponse>(sparse)));

    ShowDataPage* page = open();
    ASSERT_NE(page->table(), nullptr);
    const QAbstractItemModel* m = page->table()->model();
    EXPECT_EQ(headers(m), (QStringList{"Question ID", "Answer", "Response Time", "School",
                                       "Year Group", "First Name", "Middle Name", "Last Name",
                                       "Sex", "BEES Score", "Response Time Type"}));
    ASSERT_EQ(m->rowCount(), 2);
    EXPECT_EQ(rowTexts(m, 0), (QStringList{"7", "A lot", "2024-03-05T09:00:00.000Z", "Hill School",
                                           "7", "Ann", "N/A", "Lee", "Female", "2", "Submitted"}));
    EXPECT_EQ(rowTexts(m, 1), (QStringList{"10", "Not at all", "2024-03-01T09:15:00.000", "N/A",
                                           "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", ""}));
    EXPECT_EQ(page->countText(), "2 rows");
}

// A click on a header sorts by that column (numbers by value, absent values last), a second
// click the other way; the search keeps the rows that hold every word, as the pickers do.
TEST_F(ShowDataTest, AnyColumnSortsAndTheSearchFiltersRows) {
    addFourRows();
    ShowDataPage* page = open();
    QTableView* table = page->table();
    ASSERT_NE(table, nullptr);
    const QAbstractItemModel* m = table->model();
    const int question = 0, year = 4, first = 5, bees = 9;
    struct Case {
        int column;
        Qt::SortOrder order;
        QStringList firstNames;
    };
    const Case cases[] = {
        {question, Qt::AscendingOrder, {"Ben", "Cy", "ann", "Ann"}},
        {question, Qt::DescendingOrder, {"Ann", "ann", "Cy", "Ben"}},
        {year, Qt::AscendingOrder, {"Ann", "Cy", "ann", "Ben"}},   // numbers, then texts
        {bees, Qt::AscendingOrder, {"Ben", "ann", "Cy", "Ann"}},   // no score last
        {first, Qt::AscendingOrder, {"Ann", "ann", "Ben", "Cy"}},  // equal names keep their order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        table->horizontalHeader()->setSortIndicator(c.column, c.order);
        ASSERT_TRUE(waitArranged(page));
        EXPECT_EQ(column(m, first), c.firstNames);
        EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), c.column);
    }
    // Sorted by first name; the search narrows the rows and keeps the order.
    const struct {
        const char* query;
        QStringList firstNames;
        const char* count;
    } searches[] = {
        {"ann", {"Ann", "ann"}, "2 of 4 rows"},      {"ANN  lee", {"Ann", "ann"}, "2 of 4 rows"},
        {"year 9", {"Ben"}, "1 of 4 rows"},          {"nobody", {}, "0 of 4 rows"},
        {"", {"Ann", "ann", "Ben", "Cy"}, "4 rows"},
    };
    for (const auto& s : searches) {
        SCOPED_TRACE(s.query);
        page->searchField()->setText(QString::fromLatin1(s.query));
        ASSERT_TRUE(waitArranged(page));
        EXPECT_EQ(column(m, first), s.firstNames);
        EXPECT_EQ(page->countText(), QString::fromLatin1(s.count));
    }
}

// Names sort as people read them, accents among their letters, and the search ignores
// accents as the pickers' search does.
TEST_F(ShowDataTest, NamesSortAsReadAndTheSearchIgnoresAccents) {
    addRow("1", QStringLiteral("Zoe"), "7", 1, 0);
    addRow("2", QStringLiteral("\u00CD\u00F1igo"), "7", 1, 1);  // Íñigo
    addRow("3", QStringLiteral("Schr\u00F6der"), "7", 1, 2);
    addRow("4", QStringLiteral("Ivan"), "7", 1, 3);
    ShowDataPage* page = open();
    QTableView* table = page->table();
    ASSERT_NE(table, nullptr);
    const QAbstractItemModel* m = table->model();
    const int first = 5;
    table->horizontalHeader()->setSortIndicator(first, Qt::AscendingOrder);
    ASSERT_TRUE(waitArranged(page));
    EXPECT_EQ(column(m, first), QStringList({QStringLiteral("\u00CD\u00F1igo"), "Ivan",
                                             QStringLiteral("Schr\u00F6der"), "Zoe"}));
    const struct {
        QString query;
        QStringList firstNames;
    } searches[] = {
        {"schroder", {QStringLiteral("Schr\u00F6der")}},
        {"INIGO", {QStringLiteral("\u00CD\u00F1igo")}},
        {QStringLiteral("Schr\u00F6der"), {QStringLiteral("Schr\u00F6der")}},
        {"zo\u00EB", {"Zoe"}},
    };
    for (const auto& search : searches) {
        SCOPED_TRACE(search.query.toStdString());
        page->searchField()->setText(search.query);
        ASSERT_TRUE(waitArranged(page));
        EXPECT_EQ(column(m, first), search.firstNames);
    }
}

// Sorts asked for while one is worked out: the last one shows, with its arrow on the
// header. The current and selected row stays with its record, so the keyboard goes on from
// there; a search typed just before a sort is kept by it.
TEST_F(ShowDataTest, TheLastSortAskedForShowsAndTheCurrentRowKeepsItsRecord) {
    addFourRows();
    ShowDataPage* page = open();
    QTableView* table = page->table();
    ASSERT_NE(table, nullptr);
    const QAbstractItemModel* m = table->model();
    QHeaderView* header = table->horizontalHeader();
    const int question = 0, first = 5;
    table->setFocus();
    table->setCurrentIndex(m->index(2, first));
    ASSERT_EQ(table->currentIndex().data().toString(), "Ben");

    header->setSortIndicator(first, Qt::AscendingOrder);
    header->setSortIndicator(question, Qt::DescendingOrder);
    ASSERT_TRUE(waitArranged(page));
    EXPECT_EQ(column(m, first), (QStringList{"Ann", "ann", "Cy", "Ben"}));
    EXPECT_EQ(header->sortIndicatorSection(), question);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(page->countText(), "4 rows");
    EXPECT_EQ(table->currentIndex().row(), 3);
    EXPECT_EQ(table->currentIndex().data().toString(), "Ben");
    const QModelIndexList selected = table->selectionModel()->selectedRows(first);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data().toString(), "Ben");
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->currentIndex().data().toString(), "Cy");

    // "y": Cy's first name and Ben's "Year 9".
    page->searchField()->setText(QStringLiteral("y"));
    header->setSortIndicator(first, Qt::DescendingOrder);
    ASSERT_TRUE(waitArranged(page));
    EXPECT_EQ(column(m, first), (QStringList{"Cy", "Ben"}));
    EXPECT_EQ(page->countText(), "2 of 4 rows");
}

// Ctrl+C puts the selected rows, with the header line, on the clipboard as tab-separated
// text: pasted into a spreadsheet, it is a table.
TEST_F(ShowDataTest, CtrlCCopiesTheSelectedRowsAsTabSeparatedText) {
    addRow("1", "Ann", "7", 2, 0);
    addRow("2", "Ben", std::nullopt, std::nullopt, 1);
    addRow("3", "Cy", "8", 1, 2);
    ShowDataPage* page = open();
    QTableView* table = page->table();
    ASSERT_NE(table, nullptr);
    table->setFocus();
    table->selectRow(2);
    table->selectionModel()->select(table->model()->index(0, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QApplication::clipboard()->clear();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "Question ID\tAnswer\tResponse Time\tSchool\tYear Group\tFirst Name\tMiddle "
              "Name\tLast Name\tSex\tBEES Score\tResponse Time Type\n"
              "1\tA lot\t2024-03-05T09:00:00.000Z\tHill School\t7\tAnn\tN/A\tLee\tFemale\t2\t"
              "Submitted\n"
              "3\tA lot\t2024-03-05T09:02:00.000Z\tHill School\t8\tCy\tN/A\tLee\tFemale\t1\t"
              "Submitted\n");
    EXPECT_EQ(messages().last(), "Copied 2 rows to the clipboard.");
}

TEST_F(ShowDataTest, HalfAMillionRowsOpenAtOnceScrollAndSort) {
    std::vector<store::Value> rows;
    dataset_test::RowSpec spec;
    for (int i = 0; i < 500000; ++i) {
        spec.question = QString::number(i);
        rows.emplace_back(store::RecordPtr(dataset_test::makeRow(spec)));
    }
    surveyBox().addAll(std::move(rows));

    ShowDataPage* page = open();
    QTableView* table = page->table();
    ASSERT_NE(table, nullptr);
    const QAbstractItemModel* m = table->model();
    EXPECT_EQ(m->rowCount(), 500000);
    EXPECT_EQ(m->index(499999, 0).data().toString(), "499999");
    EXPECT_EQ(page->countText(), "500,000 rows");

    table->setFocus();
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table->currentIndex().row(), 499999);
    EXPECT_EQ(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
    QTest::keyClick(table, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(table->verticalScrollBar()->value(), 0);
    QTest::keyClick(table, Qt::Key_PageDown);
    EXPECT_GT(table->currentIndex().row(), 0);

    table->horizontalHeader()->setSortIndicator(0, Qt::DescendingOrder);
    EXPECT_EQ(page->countText(), QString::fromUtf8("Sorting\u2026"));
    ASSERT_TRUE(waitArranged(page));
    EXPECT_EQ(m->index(0, 0).data().toString(), "499999");
    EXPECT_EQ(m->index(499999, 0).data().toString(), "0");
    EXPECT_EQ(page->countText(), "500,000 rows");
}

}  // namespace
