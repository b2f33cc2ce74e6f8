// The low-BEES dialog on its own: it sizes itself inside its window and asks for a
// student's screen through its signals, after it has closed.
#include "charts/low_bees_students_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>

namespace {

std::vector<emo_stats::LowBeesStudent> school() {
    return {{"Anna de Wit", "7"}, {"Ben Adams", "7"}, {"Cher", "10"}};
}

TEST(LowBeesStudentsDialog, FitsInsideTheWindowItOpensOver) {
    struct Case {
        QSize window;
        QSize dialog;
    };
    const Case cases[] = {
        {{1280, 800}, {720, 640}},  // room to spare: its own size
        {{800, 600}, {720, 568}},   // 16 px clear of each edge
        {{300, 200}, {320, 300}},   // never smaller than its controls need
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(c.window);
        LowBeesStudentsDialog dialog(school(), &window);
        EXPECT_EQ(dialog.size(), c.dialog) << c.window.width() << "x" << c.window.height();
        EXPECT_TRUE(dialog.isModal());
    }
}

TEST(LowBeesStudentsDialog, AShortcutClosesTheDialogThenAsksForTheStudentsScreen) {
    struct Case {
        int column;
        bool averaged;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(c.column);
        QWidget window;
        window.resize(800, 600);
        auto* dialog = new LowBeesStudentsDialog(school(), &window);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QStringList asked;
        bool visibleWhenAsked = true;
        const auto record = [&](const QString& name) {
            asked << name;
            visibleWhenAsked = dialog->isVisible();
        };
        QObject::connect(dialog, &LowBeesStudentsDialog::averagedChartRequested, &window,
                         [&](const QString& n) { record("averaged " + n); });
        QObject::connect(dialog, &LowBeesStudentsDialog::monitoringChartsRequested, &window,
                         [&](const QString& n) { record("monitoring " + n); });
        auto* list = dialog->findChild<QAbstractItemView*>("lowBeesList");
        ASSERT_NE(list, nullptr);
        // The student's own cell is no shortcut.
        list->setCurrentIndex(list->model()->index(0, 0));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        EXPECT_TRUE(asked.isEmpty());
        EXPECT_TRUE(dialog->isVisible());

        // Year then Surname: Ben Adams (Year 7) comes first.
        list->setCurrentIndex(list->model()->index(0, c.column));
        QApplication::sendEvent(list, &enter);
        EXPECT_EQ(asked, QStringList{(c.averaged ? "averaged " : "monitoring ") +
                                     QStringLiteral("Ben Adams")});
        EXPECT_FALSE(visibleWhenAsked);
    }
}

}  // namespace
