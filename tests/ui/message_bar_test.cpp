#include "ui/message_bar.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

#include "ui_test_support.h"

namespace {

using ui::MessageBarHost;

class MessageBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBarHost::setDisplayMs(kShortMs);
        auto* layout = new QVBoxLayout(&m_window);
        m_inner = new QWidget;
        layout->addWidget(m_inner);
        m_window.resize(900, 600);
        m_window.show();
    }
    void TearDown() override { MessageBarHost::setDisplayMs(MessageBarHost::kDisplayMs); }

    QLabel* bar() const { return m_window.findChild<QLabel*>("MessageBar"); }

    static constexpr int kShortMs = 300;
    QWidget m_window;
    QWidget* m_inner = nullptr;
};

TEST_F(MessageBarTest, LaterMessagesWaitTheirTurn) {
    ui::showMessage(m_inner, "Clearing data…");
    QElapsedTimer shown;
    shown.start();
    ui::showMessage(m_inner, "All data cleared.");
    ui::showMessage(m_inner, "Third");

    MessageBarHost* host = MessageBarHost::of(m_inner);
    ASSERT_EQ(host, MessageBarHost::of(&m_window));  // one host per window
    QSignalSpy spy(host, &MessageBarHost::messageShown);
    EXPECT_EQ(host->currentText(), "Clearing data…");
    EXPECT_EQ(host->pendingTexts(), QStringList({"All data cleared.", "Third"}));

    ASSERT_TRUE(waitFor([&] { return host->currentText() == "All data cleared."; }));
    EXPECT_GE(shown.elapsed(), kShortMs - 20);  // the first bar kept its full time
    EXPECT_EQ(host->pendingTexts(), QStringList({"Third"}));
    ASSERT_TRUE(waitFor([&] { return host->currentText() == "Third"; }));
    ASSERT_TRUE(waitFor([&] { return host->currentText().isEmpty(); }));
    EXPECT_FALSE(host->isVisible());
    EXPECT_GE(shown.elapsed(), 3 * kShortMs - 60);

    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(host->history(), QStringList({"Clearing data…", "All data cleared.", "Third"}));

    // After the queue ran dry a new message shows at once.
    host->showMessage("Again");
    EXPECT_EQ(host->currentText(), "Again");
}

TEST_F(MessageBarTest, BarIsReadableByScreenReadersAndSitsAtTheBottom) {
    ui::showMessage(m_inner, "Data imported successfully!");
    QLabel* label = bar();
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(waitFor([&] { return label->isVisible(); }));
    EXPECT_EQ(label->text(), "Data imported successfully!");
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "Data imported successfully!");

    const QRect r = label->parentWidget()->geometry();
    EXPECT_TRUE(m_window.rect().contains(r));
    EXPECT_GT(r.top(), m_window.height() / 2);
    EXPECT_NEAR(r.center().x(), m_window.width() / 2, 2);

    // It follows the window and wraps rather than spilling out of a narrow one.
    m_window.resize(320, 400);
    ui::showMessage(m_inner, QString("A long failure text that goes on and on ").repeated(4));
    ASSERT_TRUE(waitFor([&] { return label->text().startsWith("A long"); }));
    EXPECT_TRUE(m_window.rect().contains(label->parentWidget()->geometry()));
}

// A bar's button runs its action once and ends the bar; bars of a tag can be withdrawn,
// the shown one included, so that later bars need not wait behind them.
TEST_F(MessageBarTest, ActionsRunOnceAndTaggedBarsCanBeWithdrawn) {
    int ran = 0;
    ui::showMessage(m_inner, "row 2 failed", {}, "rows");
    ui::showMessage(m_inner, "row 3 failed", {}, "rows");
    ui::showMessage(m_inner, "Summary");
    ui::showMessage(m_inner, "Done", {"Details", [&ran] { ++ran; }});
    MessageBarHost* host = MessageBarHost::of(m_inner);
    EXPECT_EQ(host->currentText(), "row 2 failed");

    ui::withdrawMessages(m_inner, "rows");
    EXPECT_EQ(host->currentText(), "Summary");
    EXPECT_EQ(host->pendingTexts(), QStringList{"Done"});
    EXPECT_TRUE(host->currentActionLabel().isEmpty());
    auto* button = m_window.findChild<QPushButton*>("MessageBarAction");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisibleTo(&m_window));

    host->dismiss();
    EXPECT_EQ(host->currentText(), "Done");
    EXPECT_EQ(host->currentActionLabel(), "Details");
    EXPECT_TRUE(button->isVisibleTo(&m_window));
    EXPECT_EQ(button->text(), "Details");
    EXPECT_EQ(button->accessibleName(), "Details");
    button->click();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(host->currentText().isEmpty());
    host->triggerAction();  // no bar: nothing runs
    EXPECT_EQ(ran, 1);
    // Everything asked for stays in the history, withdrawn bars included.
    EXPECT_EQ(host->history(), QStringList({"row 2 failed", "row 3 failed", "Summary", "Done"}));
}

}  // namespace
