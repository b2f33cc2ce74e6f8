// The confirmation before a destructive action: Enter and Escape never confirm, only the
// action button does; the preset answer lets screen tests pass without a dialog.
#include "ui/confirmation.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace {

const ui::Confirmation kAsk{QStringLiteral("Delete this student's data?"),
                            QStringLiteral("Delete all 96 stored answers of Anna Smith? This "
                                           "cannot be undone."),
                            QStringLiteral("Delete")};

}  // namespace

TEST(Confirmation, OnlyTheActionButtonConfirms) {
    struct Case {
        const char* name;
        std::function<void(QDialog&)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter presses the default, Cancel",
         [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, QDialog::Rejected},
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
        {"Cancel",
         [](QDialog& d) { d.findChild<QPushButton*>(QStringLiteral("ConfirmCancel"))->click(); },
         QDialog::Rejected},
        {"Delete",
         [](QDialog& d) { d.findChild<QPushButton*>(QStringLiteral("ConfirmAction"))->click(); },
         QDialog::Accepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a dialog of its own, because the act before it has already closed the
        // previous one. The dialog is made with a null parent, so the unique_ptr is what deletes
        // it.
        std::unique_ptr<QDialog> d(ui::DialogConfirmer::makeDialog(nullptr, kAsk));
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        // -1 is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so an act that leaves the
        // dialog open fails the comparison instead of passing as a rejection. The connection must
        // exist before the act, because result is read straight after it without waiting.
        int result = -1;
        QObject::connect(d.get(), &QDialog::finished, [&result](int r) { result = r; });
        c.act(*d);
        EXPECT_EQ(result, c.result);
    }
    std::unique_ptr<QDialog> d(ui::DialogConfirmer::makeDialog(nullptr, kAsk));
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("DialogText"))->text(), kAsk.text);
    EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("ConfirmAction"))->text(), "Delete");
    EXPECT_TRUE(d->findChild<QPushButton*>(QStringLiteral("ConfirmCancel"))->isDefault());
    // The picture is taken only on request. The variable's value is used as the folder, so "out"
    // gives "out/confirmation.png".
    if (qEnvironmentVariableIsSet("KORVELA_CHART_SHOTS")) {
        d->show();
        d->grab().save(qEnvironmentVariable("KORVELA_CHART_SHOTS") + "/confirmation.png");
    }
}

TEST(Confirmation, APresetAnswerIsGivenAndTheQuestionKept) {
    ui::PresetConfirmer yes(true);
    // The confirmer is installed by address, so setAnswer on this same object changes what the
    // next confirm returns.
    ui::setConfirmer(&yes);
    EXPECT_TRUE(ui::confirmer().confirm(nullptr, kAsk));
    yes.setAnswer(false);
    EXPECT_FALSE(ui::confirmer().confirm(nullptr, kAsk));
    ASSERT_EQ(yes.asked.size(), 2u);
    EXPECT_EQ(yes.asked[0].text, kAsk.text);
    // Null takes the local object out of use before its lifetime ends; the address comparison then
    // proves that another confirmer answers.
    ui::setConfirmer(nullptr);
    EXPECT_NE(&ui::confirmer(), &yes);
}
