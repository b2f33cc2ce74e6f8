#include "ui/message_bar.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/note_panel.h"
#include "ui/page.h"
#include "ui/page_stack.h"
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

    QList<QLabel*> bars() const {
        QList<QLabel*> out;
        for (QLabel* l : m_window.findChildren<QLabel*>("MessageBar"))
            if (l->isVisibleTo(&m_window)) out << l;
        return out;
    }

    static constexpr int kShortMs = 300;
    QWidget m_window;
    QWidget* m_inner = nullptr;
};

// Nothing waits behind an older bar: each shows when asked for, the newest on top, and
// each keeps its own full time.
TEST_F(MessageBarTest, EveryMessageShowsAtOnceNewestFirst) {
    MessageBarHost* host = MessageBarHost::of(m_inner);
    ASSERT_EQ(host, MessageBarHost::of(&m_window));  // one host per window
    QSignalSpy spy(host, &MessageBarHost::messageShown);
    QElapsedTimer shown;
    shown.start();
    ui::showMessage(m_inner, "Clearing data…");
    ui::showMessage(m_inner, "All data cleared.");
    EXPECT_EQ(host->currentText(), "All data cleared.");
    EXPECT_EQ(host->shownTexts(), QStringList({"All data cleared.", "Clearing data…"}));
    EXPECT_EQ(spy.count(), 2);
    // The newest stands above the older one.
    const QList<QLabel*> labels = bars();
    ASSERT_EQ(labels.size(), 2);
    QLabel* newest = labels[0]->text() == "All data cleared." ? labels[0] : labels[1];
    QLabel* older = newest == labels[0] ? labels[1] : labels[0];
    EXPECT_LT(newest->mapTo(&m_window, QPoint()).y(), older->mapTo(&m_window, QPoint()).y());

    ASSERT_TRUE(waitFor([&] { return host->currentText().isEmpty(); }));
    EXPECT_GE(shown.elapsed(), kShortMs - 20);  // each kept its full time
    EXPECT_FALSE(host->isVisible());

    // More than can stand at once: the oldest gives way, the newest still shows at once.
    MessageBarHost::setDisplayMs(600000);
    for (const char* t : {"one", "two", "three", "four"}) ui::showMessage(m_inner, t);
    EXPECT_EQ(host->shownTexts(), QStringList({"four", "three", "two"}));
    EXPECT_EQ(host->history(),
              QStringList({"Clearing data…", "All data cleared.", "one", "two", "three", "four"}));
}

TEST_F(MessageBarTest, BarIsReadableByScreenReadersAndSitsAtTheBottom) {
    ui::showMessage(m_inner, "Data imported successfully!");
    ASSERT_EQ(bars().size(), 1);
    QLabel* label = bars().first();
    EXPECT_EQ(label->text(), "Data imported successfully!");
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "Data imported successfully!");

    const QRect r(label->mapTo(&m_window, QPoint()), label->size());
    EXPECT_TRUE(m_window.rect().contains(r));
    EXPECT_GT(r.top(), m_window.height() / 2);
    EXPECT_NEAR(r.center().x(), m_window.width() / 2, 2);

    // It follows the window and wraps rather than spilling out of a narrow one.
    m_window.resize(320, 400);
    ui::showMessage(m_inner, QString("A long failure text that goes on and on ").repeated(4));
    MessageBarHost* host = MessageBarHost::of(m_inner);
    EXPECT_TRUE(m_window.rect().contains(host->geometry()));
}

// A bar's button runs its action once and ends the bar; bars of a tag can be withdrawn;
// Escape on a bar's button closes that bar.
TEST_F(MessageBarTest, ActionsRunOnceTaggedBarsCanBeWithdrawnEscapeCloses) {
    MessageBarHost::setDisplayMs(600000);
    int ran = 0;
    ui::showMessage(m_inner, "row 2 failed", {}, "rows");
    ui::showMessage(m_inner, "row 3 failed", {}, "rows");
    ui::showMessage(m_inner, "Done", {"Details", [&ran] { ++ran; }});
    MessageBarHost* host = MessageBarHost::of(m_inner);
    ui::withdrawMessages(m_inner, "rows");
    EXPECT_EQ(host->shownTexts(), QStringList{"Done"});
    EXPECT_EQ(host->currentActionLabel(), "Details");
    auto* button = m_window.findChild<QPushButton*>("MessageBarAction");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Details");
    EXPECT_EQ(button->accessibleName(), "Details");
    button->click();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(host->currentText().isEmpty());
    host->triggerAction();  // no bar: nothing runs
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(host->history(), QStringList({"row 2 failed", "row 3 failed", "Done"}));

    ui::showMessage(m_inner, "Saved", {"Open folder", [&ran] { ++ran; }});
    ui_test::flushDeletes();
    button = m_window.findChild<QPushButton*>("MessageBarAction");
    ASSERT_NE(button, nullptr);
    m_window.activateWindow();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_TRUE(host->currentText().isEmpty());
    EXPECT_EQ(ran, 1);
}

class Screen : public ui::Page {
public:
    explicit Screen(const QString& title) : ui::Page(title) {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->addWidget(new QPushButton(title + " button"));
        panel = new ui::NotePanel;
        layout->addWidget(panel);
        setBody(body);
    }
    ui::NotePanel* panel = nullptr;
};

class ScreenBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBarHost::setDisplayMs(600000);  // no bar ends by itself here
        auto* layout = new QVBoxLayout(&m_window);
        m_stack = new ui::PageStack;
        layout->addWidget(m_stack);
        m_first = new Screen("First");
        m_stack->push(m_first);
        m_window.resize(900, 600);
        m_window.show();
        m_window.activateWindow();
    }
    void TearDown() override { MessageBarHost::setDisplayMs(MessageBarHost::kDisplayMs); }
    QWidget m_window;
    ui::PageStack* m_stack = nullptr;
    Screen* m_first = nullptr;
};

// A bar belongs to the screen it was shown over: opening the next screen, or going back,
// ends it, and Escape on its button closes the bar without leaving the screen.
TEST_F(ScreenBarTest, BarsEndWithTheirScreenAndEscapeOnTheButtonStaysOnIt) {
    MessageBarHost* host = MessageBarHost::of(m_first);
    ui::showMessage(m_first, "Exported.");
    m_stack->push(new Screen("Second"));
    EXPECT_TRUE(host->shownTexts().isEmpty());
    EXPECT_FALSE(host->isVisible());

    ui::showMessage(m_stack->top(), "Shown on the second", {"Open folder", [] {}});
    auto* button = m_window.findChild<QPushButton*>("MessageBarAction");
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_TRUE(host->shownTexts().isEmpty());
    EXPECT_EQ(m_stack->depth(), 2);  // Escape closed the bar, not the screen

    ui::showMessage(m_stack->top(), "Left behind");
    m_stack->pop();
    EXPECT_TRUE(host->shownTexts().isEmpty());
}

// A note stays in its screen's own area, newest first, until it is closed; it holds back
// no bar. Escape on its buttons closes it; without a panel it is a bar.
TEST_F(ScreenBarTest, NotesStayOnTheirScreenNewestFirst) {
    int details = 0;
    ui::showNote(
        m_first,
        {"Import of a.csv at 9:00:00 AM", "1 row failed.", {"Details", [&details] { ++details; }}});
    ui::showNote(m_first, {"Import of b.csv at 9:01:00 AM", "2 rows failed.", {}});
    EXPECT_EQ(m_first->panel->texts(),
              QStringList({"Import of b.csv at 9:01:00 AM\n2 rows failed.",
                           "Import of a.csv at 9:00:00 AM\n1 row failed."}));
    EXPECT_TRUE(m_first->panel->isVisible());
    MessageBarHost* host = MessageBarHost::of(m_first);
    EXPECT_TRUE(host->shownTexts().isEmpty());
    ui::showMessage(m_first, "Exported.");
    EXPECT_EQ(host->currentText(), "Exported.");

    // Its action leaves it in place; Escape on its button closes it and stays on the screen.
    ui::NotePanel* panel = m_first->panel;
    auto* action = ui_test::findButton<QPushButton>(panel, "Details");
    ASSERT_NE(action, nullptr);
    action->click();
    EXPECT_EQ(details, 1);
    EXPECT_EQ(panel->texts().size(), 2);
    action->setFocus();
    QTest::keyClick(action, Qt::Key_Escape);
    EXPECT_EQ(panel->texts(), QStringList({"Import of b.csv at 9:01:00 AM\n2 rows failed."}));
    auto* close = ui_test::findButton<QPushButton>(panel, "Close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Close");
    close->click();
    EXPECT_TRUE(panel->texts().isEmpty());
    EXPECT_FALSE(panel->isVisible());

    // No panel on this screen: a bar.
    auto* plain = new ui::Page("Plain");
    m_stack->push(plain);
    ui::showNote(plain, {"Heading", "Text", {}});
    EXPECT_EQ(host->currentText(), "Heading\nText");
}

}  // namespace
