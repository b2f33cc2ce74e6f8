#include "ui/page_stack.h"

#include <QApplication>
#include <QDebug>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedLayout>

#include "ui/page.h"

namespace ui {

namespace {

// The first control of a page that takes keyboard focus, preferring the body over the
// title bar so that opening a screen puts the keyboard on its first control.
QWidget* firstFocusable(Page* page) {
    QWidget* titleBarChoice = nullptr;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w)) continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() || !w->isVisibleTo(page))
            continue;
        if (page->body() && page->body()->isAncestorOf(w)) return w;
        if (!titleBarChoice) titleBarChoice = w;
    }
    return titleBarChoice;
}

}  // namespace

PageStack::PageStack(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PageStack"));
    m_layout = new QStackedLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);

    // Keyboard back: Alt+Left as in browsers, Escape as in dialogs. Only while the focus is
    // inside this window (a modal dialog keeps its own Escape).
    for (const QKeySequence& key :
         {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Escape)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &PageStack::pop);
    }
}

PageStack::~PageStack() {
    // The pages die with the base class, after this object's members: they must not
    // report back to it then.
    for (const QPointer<QWidget>& p : std::as_const(m_pages))
        if (p) p->disconnect(this);
}

void PageStack::attach(Page* page) {
    m_pages.append(page);
    m_layout->addWidget(page);
    connect(page, &Page::backRequested, this, [this, p = QPointer<Page>(page)] {
        if (p && top() == p) pop();
    });
    // A page deleted by someone else leaves the stack cleanly.
    // The page is half destroyed here: compare its address, never cast it.
    connect(page, &QObject::destroyed, this, [this, page](QObject* gone) {
        m_pages.removeIf([gone](const QPointer<QWidget>& p) { return !p || p.data() == gone; });
        m_returnFocus.remove(page);
        emit changed();
    });
}

void PageStack::discard(Page* page) {
    m_pages.removeAll(page);
    m_returnFocus.remove(page);
    page->disconnect(this);
    m_layout->removeWidget(page);
    page->hide();
    page->deleteLater();
}

void PageStack::showTop(QWidget* focusTarget) {
    Page* current = top();
    if (!current) return;
    current->setBackVisible(depth() > 1);
    m_layout->setCurrentWidget(current);
    if (!focusTarget || !current->isAncestorOf(focusTarget)) focusTarget = firstFocusable(current);
    if (focusTarget && window()->isVisible()) focusTarget->setFocus(Qt::OtherFocusReason);
    emit changed();
}

void PageStack::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first screen is pushed before the window shows; give it the keyboard now.
    Page* current = top();
    QWidget* focused = QApplication::focusWidget();
    if (current && !(focused && isAncestorOf(focused)))
        if (QWidget* first = firstFocusable(current)) first->setFocus(Qt::OtherFocusReason);
}

void PageStack::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        pop();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PageStack::push(Page* page) {
    if (!page || contains(page)) return;
    QWidget* focused = QApplication::focusWidget();
    Page* below = top();
    attach(page);
    if (below && focused && below->isAncestorOf(focused)) m_returnFocus.insert(page, focused);
    showTop(nullptr);
}

void PageStack::pop() {
    if (depth() <= 1) return;
    Page* leaving = top();
    QPointer<QWidget> returnTo = m_returnFocus.value(leaving);
    discard(leaving);
    showTop(returnTo);
}

void PageStack::returnHome(Page* home) {
    if (!home) return;
    const QList<QPointer<QWidget>> old = m_pages;
    attach(home);
    for (const QPointer<QWidget>& p : old)
        if (p) discard(static_cast<Page*>(p.data()));
    showTop(nullptr);
}

int PageStack::depth() const {
    int n = 0;
    for (const QPointer<QWidget>& p : m_pages)
        if (p) ++n;
    return n;
}

Page* PageStack::top() const {
    for (auto it = m_pages.crbegin(); it != m_pages.crend(); ++it)
        if (*it) return static_cast<Page*>(it->data());
    return nullptr;
}

Page* PageStack::at(int index) const {
    return index >= 0 && index < m_pages.size() ? static_cast<Page*>(m_pages.at(index).data())
                                                : nullptr;
}

bool PageStack::contains(const Page* page) const {
    if (!page) return false;
    for (const QPointer<QWidget>& p : m_pages)
        if (p.data() == page) return true;
    return false;
}

PageStack* PageStack::of(const QWidget* w) {
    for (QWidget* p = const_cast<QWidget*>(w); p; p = p->parentWidget())
        if (auto* stack = qobject_cast<PageStack*>(p)) return stack;
    return nullptr;
}

void openPage(QWidget* from, Page* page) {
    PageStack* stack = PageStack::of(from);
    if (!stack) {
        // A screen that already left the stack cannot open anything.
        qWarning() << "openPage: no page stack holds the opening widget";
        delete page;
        return;
    }
    stack->push(page);
}

}  // namespace ui
