// The search field over a list: its label, Escape that clears before it goes back, and Down
// that moves into the list.
#include "ui/search_field.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListView>
#include <QShortcut>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with the field over a list and an Escape shortcut, as a page has for going back.
struct SearchWindow {
    SearchWindow() {
        auto* column = new QVBoxLayout(&window);
        field = new ui::SearchField(QStringLiteral("Search by name"));
        list = new QListView;
        list->setModel(&model);
        field->setResults(list);
        column->addWidget(field);
        column->addWidget(list);
        auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
        QObject::connect(back, &QShortcut::activated, [this] { ++backs; });
        window.show();
        QApplication::setActiveWindow(&window);
        active = QTest::qWaitForWindowActive(&window);
        field->setFocus();
    }
    QWidget window;
    QStringListModel model{QStringList{"Ann Lee", "Ben Hill"}};
    ui::SearchField* field = nullptr;
    QListView* list = nullptr;
    int backs = 0;
    bool active = false;
};

}  // namespace

TEST(SearchField, TheLabelIsItsPlaceholderAndAccessibleName) {
    ui::SearchField field(QStringLiteral("Search"));
    EXPECT_EQ(field.placeholderText(), "Search");
    EXPECT_EQ(field.accessibleName(), "Search");
    EXPECT_TRUE(field.isClearButtonEnabled());
}

TEST(SearchField, EscapeClearsTheTextBeforeItGoesBack) {
    SearchWindow w;
    ASSERT_TRUE(w.active);
    QTest::keyClicks(w.field, "ann");
    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_EQ(w.field->text(), QString());
    EXPECT_EQ(w.backs, 0);
    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_EQ(w.backs, 1);
}

TEST(SearchField, DownMovesIntoTheListWhenItHasEntries) {
    SearchWindow w;
    ASSERT_TRUE(w.active);
    QTest::keyClick(w.field, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w.list);
    EXPECT_EQ(w.list->currentIndex().row(), 0);

    // An empty list, or none at all: the field keeps the focus.
    w.field->setFocus();
    w.model.setStringList({});
    QTest::keyClick(w.field, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w.field);
    delete w.list;
    QTest::keyClick(w.field, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w.field);
}
