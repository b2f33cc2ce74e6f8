#include "ui/message_bar.h"

#include <QAccessible>
#include <QEvent>
#include <QVBoxLayout>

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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("MessageBar"));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_label);
    hide();

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &MessageBarHost::showNext);
    if (window) window->installEventFilter(this);
}

void MessageBarHost::showMessage(const QString& text) {
    m_history.append(text);
    if (m_timer.isActive())
        m_queue.enqueue(text);
    else
        display(text);
}

QString MessageBarHost::currentText() const { return m_current; }

QStringList MessageBarHost::pendingTexts() const { return QStringList(m_queue.cbegin(), m_queue.cend()); }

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
        m_current.clear();
        m_label->clear();
        m_label->setAccessibleName(QString());
        hide();
        return;
    }
    display(m_queue.dequeue());
}

void MessageBarHost::display(const QString& text) {
    m_current = text;
    m_label->setText(text);
    m_label->setAccessibleName(text);
    place();
    show();
    raise();
    m_timer.start(g_displayMs);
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
    const int oneLine = m_label->sizeHint().width();
    m_label->setWordWrap(true);
    const int wanted = qBound(kMinWidth, oneLine, kMaxWidth);
    const int w = qMin(available, wanted);
    const int h = m_label->heightForWidth(w) > 0 ? m_label->heightForWidth(w)
                                                 : m_label->sizeHint().height();
    setGeometry((window->width() - w) / 2, window->height() - h - kMargin, w, h);
}

void showMessage(QWidget* context, const QString& text) {
    if (MessageBarHost* host = MessageBarHost::of(context)) host->showMessage(text);
}

}  // namespace ui
