/*
 * Stacks timed message bars in one overlay widget per window. showMessage() builds a Bar, puts it
 * first in both m_bars and the layout, and starts its timer. Timeouts, clicks, Escape, withdrawn
 * tags, a change of screen and the limit on shown bars all lead to end(), which takes the bar out
 * and frees it. place() recomputes the overlay's geometry when the bars or the window's size
 * change.
 */
#include "ui/message_bar.h"

#include <QAccessible>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/page.h"
#include "ui/page_stack.h"

namespace ui {

namespace {
// Shared by the hosts of all windows and read when a bar's timer starts, so a change leaves the
// bars already shown as they are.
int g_displayMs = MessageBarHost::kDisplayMs;
constexpr int kMargin = 24;
constexpr int kSpacing = 8;
constexpr int kMinWidth = 344;  // the usual snack bar widths
constexpr int kMaxWidth = 672;

// The screen a bar shown now belongs to: the top of the window's page stack.
PageStack* stackOf(QWidget* window) {
    if (!window) return nullptr;
    if (auto* stack = qobject_cast<PageStack*>(window)) return stack;
    return window->findChild<PageStack*>();
}
}  // namespace

// The record is owned through m_bars and deleted by end() or the host's destructor. Its widgets
// and timer belong to the Qt parent chain under the host, so deleting a Bar does not delete them.
struct MessageBarHost::Bar {
    QFrame* frame = nullptr;
    QLabel* label = nullptr;
    QPushButton* button = nullptr;  // null without an action
    QTimer* timer = nullptr;
    QString text;
    MessageAction action;
    QString tag;
    // Turns null by itself when the screen is destroyed; onPage then tells such a bar from one
    // shown without any screen, which screenChanged() leaves alone.
    QPointer<QWidget> page;  // the screen on top when it was shown
    bool onPage = false;     // it was shown over a screen of a page stack
};

int MessageBarHost::displayMs() { return g_displayMs; }
// Zero or a negative value restores the default.
void MessageBarHost::setDisplayMs(int ms) { g_displayMs = ms > 0 ? ms : kDisplayMs; }

MessageBarHost::MessageBarHost(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("MessageBarHost"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(kSpacing);
    hide();
    if (window) window->installEventFilter(this);
}

MessageBarHost::~MessageBarHost() {
    for (Bar* bar : std::as_const(m_bars)) delete bar;
}

void MessageBarHost::showMessage(const QString& text, MessageAction action, const QString& tag) {
    m_history.append(text);
    // Looked up for each message, so a stack added to the window after the host was made is still
    // found.
    PageStack* stack = stackOf(parentWidget());
    follow(stack);

    auto* bar = new Bar;
    bar->text = text;
    bar->action = std::move(action);
    bar->tag = tag;
    bar->page = stack ? stack->top() : nullptr;
    bar->onPage = !bar->page.isNull();
    bar->frame = new QFrame(this);
    bar->frame->setObjectName(QStringLiteral("MessageBarItem"));
    bar->frame->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar->frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    bar->label = new QLabel(text, bar->frame);
    bar->label->setObjectName(QStringLiteral("MessageBar"));
    bar->label->setWordWrap(true);
    bar->label->setTextFormat(Qt::PlainText);
    bar->label->setTextInteractionFlags(Qt::TextSelectableByMouse);  // paths can be copied
    bar->label->setAccessibleName(text);
    row->addWidget(bar->label, 1);
    if (bar->action) {
        bar->button = new QPushButton(bar->action.label, bar->frame);
        bar->button->setObjectName(QStringLiteral("MessageBarAction"));
        bar->button->setAccessibleName(bar->action.label);
        bar->button->setCursor(Qt::PointingHandCursor);
        bar->button->installEventFilter(this);
        row->addWidget(bar->button, 0, Qt::AlignVCenter);
        connect(bar->button, &QPushButton::clicked, this, [this, bar] {
            // Copied out first because end() deletes the bar that holds it. The action runs last,
            // so a message it shows is stacked without this bar.
            const std::function<void()> run = bar->action.run;
            end(bar);
            run();
        });
    }
    bar->timer = new QTimer(bar->frame);
    bar->timer->setSingleShot(true);
    connect(bar->timer, &QTimer::timeout, this, [this, bar] { end(bar); });
    // A bar with a button stays longer, so that there is time to reach it.
    bar->timer->start(bar->action ? 2 * g_displayMs : g_displayMs);

    // List and layout keep the same order, newest at index 0, so trimming from the back of the
    // list removes the lowest bar.
    m_bars.prepend(bar);
    m_layout->insertWidget(0, bar->frame);
    bar->frame->show();  // the host may be shown already
    while (m_bars.size() > kMaxShown) end(m_bars.last());
    place();
    show();
    raise();
    // Screen readers announce the bar without it taking the focus.
    QAccessibleEvent alert(bar->label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit messageShown(text);
}

void MessageBarHost::withdraw(const QString& tag) {
    // Bars without a tag carry an empty one, so an empty argument would otherwise end all of them.
    if (tag.isEmpty()) return;
    endAll([&tag](const Bar& b) { return b.tag == tag; });
}

QString MessageBarHost::currentText() const {
    return m_bars.isEmpty() ? QString() : m_bars.first()->text;
}

QString MessageBarHost::currentActionLabel() const {
    return m_bars.isEmpty() || !m_bars.first()->action ? QString() : m_bars.first()->action.label;
}

QStringList MessageBarHost::shownTexts() const {
    QStringList out;
    for (const Bar* b : m_bars) out << b->text;
    return out;
}

void MessageBarHost::triggerAction() {
    if (m_bars.isEmpty() || !m_bars.first()->action) return;
    // The same order as for a click: copy, end, then run, since end() frees the bar.
    const std::function<void()> run = m_bars.first()->action.run;
    end(m_bars.first());
    run();
}

void MessageBarHost::dismiss() {
    if (!m_bars.isEmpty()) end(m_bars.first());
}

QStringList MessageBarHost::history() const { return m_history; }

MessageBarHost* MessageBarHost::of(QWidget* w) {
    if (!w) return nullptr;
    QWidget* window = w->window();
    // Only direct children are searched, because a host is created with the window itself as its
    // parent, which also owns it.
    if (auto* host = window->findChild<MessageBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new MessageBarHost(window);
}

bool MessageBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        // A hidden host can skip this, as showMessage() places it again before showing it.
        if (event->type() == QEvent::Resize && isVisible()) place();
        return QWidget::eventFilter(watched, event);
    }
    // Escape on a bar's button closes that bar; it does not go back a screen.
    const bool escape =
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    if (escape) {
        for (Bar* bar : std::as_const(m_bars)) {
            if (bar->button != watched) continue;
            // Escape arrives first as ShortcutOverride; accepting that makes Qt deliver it as a
            // key press instead of triggering a shortcut. The bar ends on the KeyPress that
            // follows.
            event->accept();
            if (event->type() == QEvent::KeyPress) {
                // The focus moves before end() hides the button that has it, so it lands on the
                // bar's own screen and not on a widget Qt would pick.
                if (QWidget* p = bar->page.data()) p->setFocus(Qt::OtherFocusReason);
                end(bar);
            }
            // The loop must stop here after a key press, since end() has changed m_bars and freed
            // the bar.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MessageBarHost::end(Bar* bar) {
    // Only the pointer is compared, so a second call for a bar already ended does nothing.
    if (!m_bars.removeOne(bar)) return;
    bar->timer->stop();
    if (bar->button) bar->button->removeEventFilter(this);
    m_layout->removeWidget(bar->frame);
    bar->frame->hide();
    // Its button may be the one being clicked.
    bar->frame->deleteLater();
    delete bar;
    if (m_bars.isEmpty())
        hide();
    else
        place();
}

void MessageBarHost::endAll(const std::function<bool(const Bar&)>& which) {
    // Iterates over a copy, because end() removes entries from m_bars.
    const QList<Bar*> bars = m_bars;
    for (Bar* bar : bars)
        if (which(*bar)) end(bar);
}

void MessageBarHost::follow(PageStack* stack) {
    if (!stack) return;
    // Entries of destroyed stacks are dropped first; the check after it keeps each live stack
    // connected once, however many messages are shown.
    m_followed.removeAll(QPointer<PageStack>());
    if (m_followed.contains(QPointer<PageStack>(stack))) return;
    m_followed.append(stack);
    connect(stack, &PageStack::changed, this, &MessageBarHost::screenChanged);
}

// A bar belongs to its screen: once another is on top, it ends.
void MessageBarHost::screenChanged() {
    PageStack* stack = stackOf(parentWidget());
    QWidget* top = stack ? stack->top() : nullptr;
    endAll([top](const Bar& b) { return b.onPage && b.page.data() != top; });
}

// Settles one common width first, then each bar's height at that width, then the overlay's
// position. In a window of 800 by 600, a width of 500 gives x = 150; two bars 48 and 60 high with
// one gap make 116, so y = 600 - 116 - 24 = 460.
void MessageBarHost::place() {
    QWidget* window = parentWidget();
    if (!window || m_bars.isEmpty()) return;
    const int available = qMax(0, window->width() - 2 * kMargin);
    // Fonts and padding from a style sheet count in the size hints only once a widget is polished.
    ensurePolished();
    // The widest one-line bar decides; word wrap takes over when it does not fit.
    int wanted = kMinWidth;
    for (Bar* bar : std::as_const(m_bars)) {
        bar->frame->ensurePolished();
        bar->label->ensurePolished();
        // With word wrap on, the size hint describes folded text, not the width of a single line.
        bar->label->setWordWrap(false);
        const int button = bar->button ? bar->button->sizeHint().width() : 0;
        wanted = qMax(wanted, bar->label->sizeHint().width() + button);
        bar->label->setWordWrap(true);
    }
    // The window's width wins over kMinWidth: 300 pixels leave 300 - 48 = 252, and the bars take
    // 252.
    const int w = qMin(available, qMin(wanted, kMaxWidth));
    int total = 0;
    for (Bar* bar : std::as_const(m_bars)) {
        const int button = bar->button ? bar->button->sizeHint().width() : 0;
        const int labelW = qMax(1, w - button);
        const int hfw = bar->label->heightForWidth(labelW);
        // Falls back to the size hint when the label gives no height for this width.
        const int h = hfw > 0 ? hfw : bar->label->sizeHint().height();
        bar->frame->setFixedSize(w, h);
        total += h;
    }
    total += kSpacing * (static_cast<int>(m_bars.size()) - 1);
    setGeometry((window->width() - w) / 2, window->height() - total - kMargin, w, total);
}

void showMessage(QWidget* context, const QString& text, MessageAction action, const QString& tag) {
    // A null context has no host, so the message is dropped.
    if (MessageBarHost* host = MessageBarHost::of(context))
        host->showMessage(text, std::move(action), tag);
}

void withdrawMessages(QWidget* context, const QString& tag) {
    if (!context) return;
    QWidget* window = context->window();
    // Looks for a host without creating one as of() would, since a window without a host has
    // nothing to withdraw.
    if (auto* host = window->findChild<MessageBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        host->withdraw(tag);
}

}  // namespace ui
