// The raw data table: empty, error and card states, lazily drawn cards, keyboard scrolling.
#include "tables/show_data_page.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include "dataset_test_support.h"
#include "record/value_text.h"
#include "support/patience.h"

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class ShowDataTest : public dataset_test::StoreTest {
protected:
    ShowDataPage* open() {
        auto* page = new ShowDataPage;
        m_stack->push(page);
        m_stack->show();
        EXPECT_TRUE(page->isLoading());
        QDeadlineTimer deadline(kHangAfterMs);
        while (page->isLoading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return page;
    }
    static QString accessibleText(const ui::CardList* list, int row) {
        return list->model()->index(row, 0).data(Qt::AccessibleTextRole).toString();
    }
};

TEST_F(ShowDataTest, AnEmptyBoxReadsNoDataAvailable) {
    ShowDataPage* page = open();
    EXPECT_EQ(page->title(), "Imported Data");
    auto* label = page->findChild<QLabel*>(QStringLiteral("EmptyText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "No survey data yet. Import a CSV file under Data Management.");
    EXPECT_EQ(page->list(), nullptr);
}

TEST_F(ShowDataTest, AClosedBoxShowsTheStoresError) {
    surveyBox().close();
    ShowDataPage* page = open();
    EXPECT_FALSE(page->errorText().isEmpty());
    EXPECT_EQ(page->list(), nullptr);
}

TEST_F(ShowDataTest, CardsShowTheNineLinesInImportOrder) {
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
    ASSERT_NE(page->list(), nullptr);
    ASSERT_EQ(page->list()->count(), 2);
    EXPECT_EQ(accessibleText(page->list(), 0),
              "Question ID: 7\nAnswer: A lot\nResponse Time: 2024-03-05T09:00:00.000Z\n"
              "School: Hill School\nFirst Name: Ann\nMiddle Name: N/A\nLast Name: Lee\n"
              "Sex: Female\nBEES Score: 2\nResponse Time Type: Submitted");
    EXPECT_EQ(accessibleText(page->list(), 1),
              "Question ID: 10\nAnswer: Not at all\nResponse Time: 2024-03-01T09:15:00.000\n"
              "School: N/A\nFirst Name: N/A\nMiddle Name: N/A\nLast Name: N/A\nSex: N/A\n"
              "BEES Score: N/A\nResponse Time Type: ");
}

TEST_F(ShowDataTest, HalfAMillionRowsOpenAtOnceAndScrollByKeyboard) {
    std::vector<store::Value> rows;
    dataset_test::RowSpec spec;
    for (int i = 0; i < 500000; ++i) {
        spec.question = QString::number(i);
        rows.emplace_back(store::RecordPtr(dataset_test::makeRow(spec)));
    }
    surveyBox().addAll(std::move(rows));

    ShowDataPage* page = open();
    ui::CardList* list = page->list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), 500000);
    EXPECT_TRUE(list->uniformItemSizes());
    EXPECT_EQ(list->card(499999).title, "Question ID: 499999");

    list->setFocus();
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentIndex().row(), 499999);
    EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_GT(list->currentIndex().row(), 0);
}

}  // namespace
