/*
 * Drives a stack of screens inside a real, active window and checks which page is on top, which
 * one shows and where the keyboard focus lands as pages are opened, closed and replaced. Pages
 * come from one small builder and reach the stack either directly or through a widget that already
 * sits in it. A removed page leaves the stack at once but is destroyed later, so the tests hold
 * such pages in guarded pointers and run the pending deletes before expecting null. The last tests
 * need no stack: they show a single page and check its loading and error states and how its title
 * fits a narrow width.
 */
#include "ui/page_stack.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/page.h"
#include "ui/theme.h"
#include "ui_test_support.h"

namespace {

using ui::Page;
using ui::PageStack;

// A page whose body is a column of buttons with the given labels.
Page* makePage(const QString& title, const QStringList& buttons = {}) {
    auto* page = new Page(title);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    for (const QString& text : buttons) layout->addWidget(ui::theme::makeButton(text));
    page->setBody(body);
    return page;
}

// Searches all descendants by object name and gives null when there is none; the callers use the
// result unchecked, so pass only a page that has a back arrow.
QToolButton* backButton(Page* page) {
    return page->findChild<QToolButton*>(QStringLiteral("BackButton"));
}

class PageStackTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_stack = new PageStack(&m_window);
        layout->addWidget(m_stack);
        m_window.resize(800, 600);
        m_window.show();
        m_window.activateWindow();
        // Qt reports keyboard focus only within the active window, so the focus checks depend on
        // this wait. A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }
    // Runs the deletes still pending from popped pages while the window and its stack exist, since
    // the members are destroyed only after this.
    void TearDown() override { ui_test::flushDeletes(); }

    QWidget m_window;
    PageStack* m_stack = nullptr;
};

TEST_F(PageStackTest, OpenShowsBackArrowWhichPopsTheScreen) {
    Page* home = makePage("Home", {"Go"});
    m_stack->push(home);
    EXPECT_FALSE(home->isBackVisible());
    EXPECT_TRUE(home->isInStack());

    QPointer<Page> second = makePage("Second");
    // The opener is a button inside the page, not the page itself: openPage has to find the stack
    // from any widget within a screen.
    ui::openPage(ui_test::findButton(home, "Go"), second);
    ASSERT_EQ(m_stack->depth(), 2);
    EXPECT_EQ(m_stack->top(), second);
    EXPECT_TRUE(second->isBackVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(home->isVisible());
    EXPECT_EQ(backButton(second)->accessibleName(), "Back");

    // The arrow clicked here belongs to the page being removed, so that page has to outlive its
    // own click. This is why it can still be queried below until the deletes are flushed.
    backButton(second)->click();
    EXPECT_EQ(m_stack->depth(), 1);
    EXPECT_EQ(m_stack->top(), home);
    EXPECT_FALSE(second->isInStack());  // at once, before the deferred delete
    EXPECT_EQ(second->stack(), nullptr);
    EXPECT_TRUE(home->isVisible());
    ui_test::flushDeletes();
    EXPECT_TRUE(second.isNull());
}

TEST_F(PageStackTest, FirstScreenCannotBePopped) {
    Page* home = makePage("Home");
    m_stack->push(home);
    m_stack->pop();
    EXPECT_EQ(m_stack->depth(), 1);
    EXPECT_EQ(m_stack->top(), home);
}

TEST_F(PageStackTest, ReturnHomeLeavesTheNewHomeAlone) {
    QList<QPointer<Page>> old;
    for (const char* title : {"Home", "A", "B", "C"}) {
        old.append(makePage(title));
        m_stack->push(old.last());
    }
    ASSERT_EQ(m_stack->depth(), 4);

    int changes = 0;
    // Connected only after the four pushes, so the counter sees nothing but the change made by
    // returnHome.
    QObject::connect(m_stack, &PageStack::changed, &m_window, [&] { ++changes; });
    Page* newHome = makePage("Home");
    m_stack->returnHome(newHome);
    EXPECT_EQ(changes, 1);  // one step, no intermediate stacks
    EXPECT_EQ(m_stack->depth(), 1);
    EXPECT_EQ(m_stack->top(), newHome);
    EXPECT_EQ(m_stack->at(0), newHome);
    EXPECT_FALSE(newHome->isBackVisible());
    // Has to come before the flush: the old pages are off the stack but still alive, so they can
    // be dereferenced here and must be null afterwards.
    for (const QPointer<Page>& p : old) EXPECT_FALSE(p->isInStack());

    m_stack->pop();  // nothing below the new home
    EXPECT_EQ(m_stack->top(), newHome);
    ui_test::flushDeletes();
    for (const QPointer<Page>& p : old) EXPECT_TRUE(p.isNull());
}

TEST_F(PageStackTest, KeyboardBackAndFocusReturnToTheOpener) {
    Page* home = makePage("Home", {"First", "Second"});
    m_stack->push(home);
    QPushButton* first = ui_test::findButton<QPushButton>(home, "First");
    QPushButton* second = ui_test::findButton<QPushButton>(home, "Second");
    EXPECT_TRUE(first->hasFocus());  // opening a screen focuses its first control

    // Tab moves down the column; Enter presses the focused button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    // Opens from the page rather than the button, so the later return of focus to this button must
    // come from where the focus was, not from the widget passed in.
    QObject::connect(second, &QPushButton::clicked, home,
                     [home] { ui::openPage(home, makePage("Next", {"Inner"})); });
    QTest::keyClick(second, Qt::Key_Return);
    ASSERT_EQ(m_stack->depth(), 2);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "Inner");

    // Escape and Alt+Left both go back; focus returns to the button that opened the page.
    for (auto [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
          std::pair{Qt::Key_Left, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
        // The first round starts at depth 2, from the Return press above. Its Escape brings the
        // depth back to 1, so the second round opens a fresh page for Alt+Left to close.
        if (m_stack->depth() == 1) ui::openPage(home, makePage("Next", {"Inner"}));
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        EXPECT_EQ(m_stack->depth(), 1) << "key " << key;
        EXPECT_TRUE(second->hasFocus()) << "key " << key;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // home stays
    EXPECT_EQ(m_stack->depth(), 1);

    // The mouse's back button, pressed over a control of the screen, goes back too.
    ui::openPage(home, makePage("Next", {"Inner"}));
    QWidget* inner = QApplication::focusWidget();
    // The event goes to the inner button, not to the page, so going back must work although a
    // child control is under the pointer. The press alone is enough; no release is sent.
    QTest::mousePress(inner, Qt::BackButton, {}, inner->rect().center());
    EXPECT_EQ(m_stack->depth(), 1);
}

TEST_F(PageStackTest, OpeningFromAScreenOutsideAStackDropsTheNewScreen) {
    QWidget loose;
    QPointer<Page> page = makePage("Orphan");
    ui::openPage(&loose, page);
    // No flush is needed: with no stack to take it, the page is already destroyed when openPage
    // returns.
    EXPECT_TRUE(page.isNull());
}

TEST(PageStateTest, LoadingHidesTheBodyAndErrorsReplaceIt) {
    Page page("Loading screen");
    auto* body = new QLabel("content");
    page.setBody(body, false);
    page.resize(400, 300);
    page.show();
    EXPECT_TRUE(body->isVisible());

    page.setLoading(true);
    EXPECT_TRUE(page.isLoading());
    EXPECT_FALSE(body->isVisible());

    // An error that arrives during loading is kept and appears once loading ends, which the next
    // lines check.
    page.setError("disk on fire");  // loading wins while set
    EXPECT_FALSE(body->isVisible());
    page.setLoading(false);
    QLabel* error = page.findChild<QLabel*>("PageError");
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), "Error: disk on fire");
    EXPECT_EQ(error->accessibleName(), "Error: disk on fire");
    // The stored text stays without the "Error: " prefix that the label adds.
    EXPECT_EQ(page.errorText(), "disk on fire");

    page.setError("<b>bad</b> row");  // shown as written, not as markup
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(error->text(), "Error: <b>bad</b> row");

    // An empty text is how an error is cleared; the body then comes back.
    page.setError("");
    EXPECT_TRUE(body->isVisible());
    EXPECT_FALSE(error->isVisible());
}

TEST(PageStateTest, LongTitlesElideButKeepTheirAccessibleName) {
    const QString title = "A title far too long to fit into a narrow window at all";
    Page page(title);
    page.setBody(new QWidget);
    page.resize(300, 300);
    page.show();
    QLabel* label = page.findChild<QLabel*>("TitleBarTitle");
    // The title is shortened only once the layout has given the label its width, so the test waits
    // for the text to change.
    ASSERT_TRUE(waitFor([&] { return label->text() != title; }));
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(label->accessibleName(), title);
    EXPECT_EQ(page.title(), title);
    // A minimum width that grew with the title would keep the window from ever becoming this
    // narrow.
    EXPECT_LE(page.minimumSizeHint().width(), 300);
}

// A two-part title too wide for its bar keeps its second part (a student's name) whole, on
// as many lines under the first part as it needs; a word wider than a line is broken, not
// cut.
TEST(PageStateTest, ATitlesSecondPartWrapsWholeUnderTheFirst) {
    // The first name can wrap at its spaces; the second is one long word, so it fits only if it is
    // broken inside.
    const char* names[] = {
        "Maximiliana Alexandrina Konstantinopoulou-Wolfeschlegelsteinhausen van der Berg",
        "Wolfeschlegelsteinhausenbergerdorffwelchevoralternwarengewissenhaftschaferswessen",
    };
    for (const char* n : names) {
        SCOPED_TRACE(n);
        const QString name = QString::fromLatin1(n);
        Page page(QStringLiteral("Sleep \u2014 ") + name);
        page.setBody(new QWidget);
        page.resize(300, 400);
        page.show();
        QLabel* label = page.findChild<QLabel*>("TitleBarTitle");
        ASSERT_TRUE(waitFor([&] { return label->text().contains(u'\n'); }));
        const QStringList lines = label->text().split(u'\n');
        ASSERT_GE(lines.size(), 3);  // the name takes more than one line at this width
        EXPECT_EQ(lines.first(), "Sleep");
        // Wrapping may drop the space at a line end or split a word without one, so both sides are
        // compared with their spaces removed: no letter may be lost, repeated or moved.
        EXPECT_EQ(lines.mid(1).join(QString()).remove(u' '), QString(name).remove(u' '));
        for (const QString& line : lines)
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width())
                << line.toStdString();
        EXPECT_GE(label->height(), label->sizeHint().height());  // every line shows
        EXPECT_LE(page.minimumSizeHint().width(), 300);
        EXPECT_EQ(label->accessibleName(), page.title());
    }
}

}  // namespace
