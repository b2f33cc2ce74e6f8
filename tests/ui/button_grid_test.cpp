#include "ui/button_grid.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>

#include "ui_test_support.h"

namespace {

// Two columns where two of the widest button fit side by side, one otherwise; the order
// reads row by row and a section starts a row of its own.
TEST(ButtonGrid, TwoColumnsWhereTheyFitOneOtherwise) {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* grid = new ui::ButtonGrid;
    layout->addWidget(grid, 0, Qt::AlignHCenter);
    QList<QPushButton*> buttons;
    for (const char* text : {"Import Raw Data", "Show Raw Data", "Export Raw Data"})
        buttons << grid->addButton(QString::fromLatin1(text));
    grid->addSectionBreak();
    buttons << grid->addButton(QStringLiteral("Clear All Data"), ui::theme::ButtonKind::Danger);
    const int widest = buttons[0]->sizeHint().width();

    const struct {
        int width;
        int columns;
    } cases[] = {{4 * widest, 2}, {widest + 60, 1}, {3 * widest, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        page.resize(c.width, 900);
        page.show();
        ASSERT_TRUE(waitFor([&] { return grid->columns() == c.columns; }));
        page.layout()->activate();
        grid->layout()->activate();
        const auto top = [](const QWidget* w) { return w->geometry().top(); };
        if (c.columns == 2) {
            EXPECT_EQ(top(buttons[0]), top(buttons[1]));
            EXPECT_LT(top(buttons[1]), top(buttons[2]));
            // The section after the break starts a row, a little apart.
            EXPECT_GT(top(buttons[3]), top(buttons[2]));
            EXPECT_EQ(buttons[3]->geometry().left(), buttons[0]->geometry().left());
        } else {
            for (int i = 1; i < buttons.size(); ++i)
                EXPECT_GT(top(buttons[i]), top(buttons[i - 1]));
        }
        EXPECT_TRUE(page.rect().contains(grid->geometry()));
        // Tab reads row by row.
        for (int i = 0; i + 1 < buttons.size(); ++i)
            EXPECT_EQ(buttons[i]->nextInFocusChain(), buttons[i + 1]);
    }
}

}  // namespace
