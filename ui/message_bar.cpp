#include "ui/message_bar.h"

#include <QAccessible>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace ui {

namespace {
int g_displayMs = MessageBarHost::kDisplayMs;
constexpr int kMargin = 24;
constexpr int kMinWidth = 344;  // the usual snack bar widths
constexpr int kMaxWidth = 672;
}  // namespace

int MessageBarHost::displayMs() { return g_displayMs; }
void MessageBarHost::setDisplayMs(int ms) { g_displayMs = ms > 0 ? ms : kDisplayMs; }

MessageBarHost::MessageBarHost(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("MessageBarHost"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("MessageBar"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);  // paths can be copied
    layout->addWidget(m_label, 1);
    m_actionButton = new QPushButton(this);
    m_actionButton->setObjectName(QStringLiteral("MessageBarAction"));
    m_actionButton->setCursor(Qt::PointingHandCursor);
    m_actionButton->hide();
    connect(m_actionButton, &QPushButton::clicked, this, &MessageBarHost::triggerAction);
    layout->addWidget(m_actionButton, 0, Qt::AlignVCenter);
    m_closeButton = new QPushButton(QStringLiteral("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("MessageBarClose"));
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setCursor(Qt::PointingHandCursor);
    m_closeButton->hide();
    connect(m_closeButton, &QPushButton::clicked, this, &MessageBarHost::dismiss);
    layout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    hide();

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBarHost::showNext);
    if (window) window->installEventFilter(this);
}

void MessageBarHost::showMessage(const QString& text, MessageAction action, const QString& tag) {
    m_history.append(text);
    Entry entry{text, std::move(action), tag};
    if (!m_showing) {
        display(std::move(entry));
        return;
    }
    m_queue.enqueue(std::move(entry));
    if (m_current.action.staysUntilClosed) {
        // What comes later is not held up behind a bar waiting to be read; that bar waits.
        m_queue.enqueue(std::move(m_current));
        showNext();
    }
}

void MessageBarHost::withdraw(const QString& tag) {
    if (tag.isEmpty()) return;
    m_queue.removeIf([&tag](const Entry& e) { return e.tag == tag; });
    if (m_showing && m_current.tag == tag) {
        m_timer.stop();
        showNext();
    }
}

QString MessageBarHost::currentText() const { return m_current.text; }

QString MessageBarHost::currentActionLabel() const {
    return m_current.action ? m_current.action.label : QString();
}

void MessageBarHost::triggerAction() {
    if (!m_showing || !m_current.action) return;
    const std::function<void()> run = m_current.action.run;
    if (!m_current.action.staysUntilClosed) {
        m_timer.stop();
        showNext();
    }
    run();
}

void MessageBarHost::dismiss() {
    if (!m_showing) return;
    m_timer.stop();
    showNext();
}

QStringList MessageBarHost::pendingTexts() const {
    QStringList out;
    for (const Entry& e : m_queue) out << e.text;
    return out;
}

QStringList MessageBarHost::history() const { return m_history; }

MessageBarHost* MessageBarHost::of(QWidget* w) {
    if (!w) return nullptr;
    QWidget* window = w->window();
    if (auto* host = window->findChild<MessageBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        return host;
    return new MessageBarHost(window);
}

bool MessageBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) place();
    return QWidget::eventFilter(watched, event);
}

void MessageBarHost::showNext() {
    if (m_queue.isEmpty()) {
        m_current = {};
        m_showing = false;
        m_label->clear();
        m_label->setAccessibleName(QString());
        m_actionButton->hide();
        m_closeButton->hide();
        hide();
        return;
    }
    display(m_queue.dequeue());
}

void MessageBarHost::display(Entry entry) {
    m_current = std::move(entry);
    const QString& text = m_current.text;
    m_label->setText(text);
    m_label->setAccessibleName(text);
    m_actionButton->setVisible(bool(m_current.action));
    if (m_current.action) {
        m_actionButton->setText(m_current.action.label);
        m_actionButton->setAccessibleName(m_current.action.label);
    }
    const bool stays = m_current.action.staysUntilClosed;
    m_closeButton->setVisible(stays);
    m_showing = true;
    place();
    show();
    raise();
    // A bar with a button stays longer, so that there is time to reach it.
    if (stays)
        m_timer.stop();
    else
        m_timer.start(m_current.action ? 2 * g_displayMs : g_displayMs);
    // Screen readers announce the bar without it taking the focus.
    QAccessibleEvent alert(m_label, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    emit messageShown(text);
}

void MessageBarHost::place() {
    QWidget* window = parentWidget();
    if (!window) return;
    const int available = qMax(0, window->width() - 2 * kMargin);
    ensurePolished();
    m_label->ensurePolished();
    // The one-line width decides; word wrap takes over when it does not fit.
    m_label->setWordWrap(false);
    const int button =
        (m_actionButton->isVisibleTo(this) ? m_actionButton->sizeHint().width() : 0) +
        (m_closeButton->isVisibleTo(this) ? m_closeButton->sizeHint().width() : 0);
    const int oneLine = m_label->sizeHint().width() + button;
    m_label->setWordWrap(true);
    const int wanted = qBound(kMinWidth, oneLine, kMaxWidth);
    const int w = qMin(available, wanted);
    const int labelW = qMax(1, w - button);
    const int h = m_label->heightForWidth(labelW) > 0 ? m_label->heightForWidth(labelW)
                                                      : m_label->sizeHint().height();
    setGeometry((window->width() - w) / 2, window->height() - h - kMargin, w, h);
}

void showMessage(QWidget* context, const QString& text, MessageAction action, const QString& tag) {
    if (MessageBarHost* host = MessageBarHost::of(context))
        host->showMessage(text, std::move(action), tag);
}

void withdrawMessages(QWidget* context, const QString& tag) {
    if (!context) return;
    QWidget* window = context->window();
    if (auto* host = window->findChild<MessageBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        host->withdraw(tag);
}

}  // namespace ui
