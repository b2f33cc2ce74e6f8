// The real modal dialogs, built without being run: the confirmation before a destructive
// action (Enter with the focus on "Cancel", Escape and "Cancel" never confirm, only the
// action button does) in both its looks, and the error notice. The preset answer lets
// screen tests pass without a dialog.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "support/dialog_doubles.h"
#include "support/patience.h"
#include "ui/theme.h"

namespace {

// Only title, text and action are given here. The look fields that clearLook sets keep their
// defaults, which the tests below expect to mean wrapped text and "Cancel" as the fixed default
// button.
const ui::Confirmation kAsk{QStringLiteral("Delete this student's data?"),
                            QStringLiteral("Delete all 96 stored answers of Anna Smith? This "
                                           "cannot be undone."),
                            QStringLiteral("Delete")};

// The look Clear All Data asks in: its text keeps its own lines, the focused button is the
// default.
ui::Confirmation clearLook() {
    ui::Confirmation c{QStringLiteral("Clear all data?"),
                       QString::fromUtf8("This will permanently delete:\n\u2022 All imported raw "
                                         "data\n\u2022 All averaged/aggregated data\n\nThis "
                                         "action cannot be undone."),
                       QStringLiteral("Yes, clear everything")};
    // With Focused, Enter follows the keyboard focus: the tests expect "Cancel" not to be marked
    // as default at rest and the action button to be autoDefault.
    c.defaultButton = ui::DefaultButton::Focused;
    c.wrapText = false;
    c.objectName = QStringLiteral("ClearAllDataDialog");
    return c;
}

QPushButton* cancelButton(const QDialog& d) {
    return d.findChild<QPushButton*>(QStringLiteral("ConfirmCancel"));
}
QPushButton* actionButton(const QDialog& d) {
    return d.findChild<QPushButton*>(QStringLiteral("ConfirmAction"));
}

class DialogsTest : public ::testing::Test {
protected:
    // The application's key handling, as the dialogs meet it there.
    static void SetUpTestSuite() { ui::theme::install(*qApp); }
};

TEST_F(DialogsTest, OnlyTheActionButtonConfirms) {
    struct Case {
        const char* name;
        std::function<void(QDialog&)> act;
        int result;
    };
    // Enter is sent to the focused widget and not to the dialog, because QTest delivers a key to
    // exactly the widget it is given; this way the button's own key handling is tested. The last
    // case moves the focus first, so the same key has to give Accepted instead of Rejected.
    const Case cases[] = {
        {"Enter on the first focus, Cancel",
         [](QDialog& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Return); }, QDialog::Rejected},
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, QDialog::Rejected},
        {"Cancel", [](QDialog& d) { cancelButton(d)->click(); }, QDialog::Rejected},
        {"the action", [](QDialog& d) { actionButton(d)->click(); }, QDialog::Accepted},
        {"Enter with the focus moved to the action",
         [](QDialog& d) {
             actionButton(d)->setFocus();
             QTest::keyClick(actionButton(d), Qt::Key_Return);
         },
         QDialog::Accepted},
    };
    // Both looks go through the same five cases, ten dialogs in all, so the choice of default
    // button may not change any outcome.
    for (const ui::Confirmation& look : {kAsk, clearLook()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(look.objectName.toStdString() + ": " + c.name);
            std::unique_ptr<QDialog> d(ui::SystemDialogs::makeConfirmation(nullptr, look));
            d->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
            // The first case relies on this: Enter goes to whatever holds the focus, and it
            // rejects only because "Cancel" starts with it.
            EXPECT_EQ(d->focusWidget(), cancelButton(*d));
            // -1 stands for "not finished yet" and differs from both dialog codes, which lets the
            // wait below tell an open dialog from a rejected one.
            int result = -1;
            QObject::connect(d.get(), &QDialog::finished, [&result](int r) { result = r; });
            c.act(*d);
            // The dialog may finish only after further events are processed, so the result is
            // polled while the event loop runs. A dialog that stays open ends the test here after
            // kHangAfterMs.
            QTRY_VERIFY_WITH_TIMEOUT(result != -1, kHangAfterMs);
            EXPECT_EQ(result, c.result);
        }
    }
}

TEST_F(DialogsTest, AConfirmationShowsWhatItIsAsked) {
    struct Case {
        ui::Confirmation asked;
        bool wraps;
        bool cancelAlwaysDefault;
    };
    // The two looks are opposites in both flags: kAsk wraps its text and keeps "Cancel" as
    // default, while clearLook keeps its own line breaks and lets the default follow the focus.
    for (const Case& c : {Case{kAsk, true, true}, Case{clearLook(), false, false}}) {
        SCOPED_TRACE(c.asked.objectName.toStdString());
        std::unique_ptr<QDialog> d(ui::SystemDialogs::makeConfirmation(nullptr, c.asked));
        EXPECT_EQ(d->objectName(), c.asked.objectName);
        EXPECT_EQ(d->windowTitle(), c.asked.title);
        EXPECT_TRUE(d->isModal());
        auto* title = d->findChild<QLabel*>(QStringLiteral("DialogTitle"));
        auto* text = d->findChild<QLabel*>(QStringLiteral("DialogText"));
        // Fatal, because both labels are dereferenced below.
        ASSERT_TRUE(title && text);
        EXPECT_EQ(title->text(), c.asked.title);
        EXPECT_EQ(text->text(), c.asked.text);
        // Plain text keeps characters such as "<" in a question from being read as markup.
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->wordWrap(), c.wraps);
        // Joining label and kind into one list checks the number of buttons, their order and their
        // styling at once. For kAsk it must be "Cancel/text", "Delete/dialogDanger"; a third
        // button or a swapped order fails.
        QStringList buttons;
        for (QPushButton* b : d->findChildren<QPushButton*>())
            buttons << b->text() + "/" + b->property("buttonKind").toString();
        EXPECT_EQ(buttons, (QStringList{"Cancel/text", c.asked.action + "/dialogDanger"}));
        // A dialog's default button takes Enter wherever the focus is, and an autoDefault button
        // takes it when focused. So kAsk needs a default "Cancel" and an action without
        // autoDefault, and clearLook the reverse.
        EXPECT_EQ(cancelButton(*d)->isDefault(), c.cancelAlwaysDefault);
        EXPECT_EQ(actionButton(*d)->autoDefault(), !c.cancelAlwaysDefault);
        if (qEnvironmentVariableIsSet("KORVELA_CHART_SHOTS")) {
            d->show();
            d->grab().save(qEnvironmentVariable("KORVELA_CHART_SHOTS") + "/" + c.asked.objectName +
                           ".png");
        }
    }
}

TEST_F(DialogsTest, ANoticeIsAnErrorWithOneCloseButton) {
    const ui::Notice notice{QStringLiteral("Korvela"),
                            QStringLiteral("Korvela could not open its data."),
                            QStringLiteral("The box is locked.\n\nUse the other window.")};
    std::unique_ptr<QMessageBox> box(ui::SystemDialogs::makeNotice(nullptr, notice));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->windowTitle(), notice.title);
    EXPECT_EQ(box->text(), notice.text);
    EXPECT_EQ(box->informativeText(), notice.detail);
    // Fatal, because first() below needs a button to exist.
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(box->buttons().first()), QMessageBox::Close);
    EXPECT_EQ(box->buttons().first()->text(), "Close");

    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    QTest::keyClick(box.get(), Qt::Key_Escape);  // closes it as "Close" does
    QTRY_VERIFY_WITH_TIMEOUT(!box->isVisible(), kHangAfterMs);
    // Escape in a message box counts as a click on its escape button, and a single button takes
    // that role, so the box must report "Close" as clicked.
    EXPECT_EQ(box->clickedButton(), box->button(QMessageBox::Close));
}

TEST_F(DialogsTest, PresetAnswersAreGivenAndWhatWasAskedKept) {
    {
        // The double is installed for this inner block only. The address check shows that
        // ui::dialogs() is this very object, so setting preset.answer changes the next confirm.
        testsupport::Installed<testsupport::PresetDialogs> preset(true);
        EXPECT_EQ(&ui::dialogs(), &preset);
        EXPECT_TRUE(ui::dialogs().confirm(nullptr, kAsk));
        preset.answer = false;
        EXPECT_FALSE(ui::dialogs().confirm(nullptr, kAsk));
        ui::dialogs().inform(nullptr, {QStringLiteral("T"), QStringLiteral("Text"), {}});
        // Questions and notices are kept apart: two confirm calls and one inform call must give
        // two entries in asked and one in notices.
        ASSERT_EQ(preset.asked.size(), 2u);
        EXPECT_EQ(preset.asked[0].text, kAsk.text);
        ASSERT_EQ(preset.notices.size(), 1u);
        EXPECT_EQ(preset.notices[0].text, "Text");
    }
    // The pointer form of dynamic_cast gives null on a mismatch, so a double still installed after
    // the block fails the check rather than throwing.
    EXPECT_NE(dynamic_cast<ui::SystemDialogs*>(&ui::dialogs()), nullptr);
}

}  // namespace
