#include "ui/page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/message_bar.h"
#include "ui/page_stack.h"
#include "ui/theme.h"

namespace ui {

namespace {

// A title that never widens the window: it gives up its width and elides instead.
class TitleLabel : public QLabel {
public:
    explicit TitleLabel(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("TitleBarTitle"));
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text) {
        m_full = text;
        setAccessibleName(text);
        elide();
    }
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        elide();
    }
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) elide();
    }

private:
    void elide() {
        const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, width());
        if (shown != text()) setText(shown);
    }
    QString m_full;
};

// A spinning arc, the indeterminate progress indicator of loading screens.
class BusyIndicator : public QWidget {
public:
    explicit BusyIndicator(QWidget* parent) : QWidget(parent) {
        setFixedSize(56, 56);
        setAccessibleName(QStringLiteral("Loading"));
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Highlight), 5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        // Qt angles are in 1/16 degree, counter-clockwise.
        p.drawArc(r, -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

}  // namespace

struct Page::Parts {
    QWidget* titleBar = nullptr;
    QToolButton* back = nullptr;
    TitleLabel* title = nullptr;
    QHBoxLayout* trailing = nullptr;
    QStackedWidget* content = nullptr;
    QWidget* bodySlot = nullptr;
    QWidget* body = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* loadingView = nullptr;
    QLabel* errorView = nullptr;
    bool loading = false;
    QString error;
    bool centered = false;
};

Page::Page(const QString& title, QWidget* parent) : QWidget(parent), m(new Parts) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m->titleBar = new QWidget(this);
    m->titleBar->setObjectName(QStringLiteral("TitleBar"));
    m->titleBar->setAttribute(Qt::WA_StyledBackground);
    m->titleBar->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(m->titleBar);
    bar->setContentsMargins(8, 6, 16, 6);
    bar->setSpacing(8);
    m->back = theme::makeIconButton(theme::icons::kArrowBack, 36, QStringLiteral("Back"),
                                    m->titleBar);
    m->back->setObjectName(QStringLiteral("BackButton"));
    m->back->hide();
    connect(m->back, &QToolButton::clicked, this, &Page::backRequested);
    bar->addWidget(m->back);
    m->title = new TitleLabel(m->titleBar);
    m->title->setMinimumHeight(60);
    bar->addWidget(m->title, 1);
    m->trailing = new QHBoxLayout;
    m->trailing->setSpacing(8);
    bar->addLayout(m->trailing);
    outer->addWidget(m->titleBar);

    m->content = new QStackedWidget(this);
    m->content->setObjectName(QStringLiteral("PageContent"));
    m->bodySlot = new QWidget(m->content);
    auto* slotLayout = new QVBoxLayout(m->bodySlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m->content->addWidget(m->bodySlot);

    m->loadingView = new QWidget(m->content);
    auto* loadingLayout = new QVBoxLayout(m->loadingView);
    loadingLayout->addWidget(new BusyIndicator(m->loadingView), 0, Qt::AlignCenter);
    m->content->addWidget(m->loadingView);

    m->errorView = new QLabel(m->content);
    m->errorView->setObjectName(QStringLiteral("PageError"));
    m->errorView->setAlignment(Qt::AlignCenter);
    m->errorView->setWordWrap(true);
    m->errorView->setMargin(24);
    m->errorView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m->content->addWidget(m->errorView);
    outer->addWidget(m->content, 1);

    setTitle(title);
}

Page::~Page() { delete m; }

QString Page::title() const { return m->title->fullText(); }

void Page::setTitle(const QString& title) {
    m->title->setFullText(title);
    setWindowTitle(title);
    setAccessibleName(title);
}

void Page::setTitleCentered(bool centered) {
    m->centered = centered;
    m->title->setAlignment(centered ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
}

bool Page::isBackVisible() const { return !m->back->isHidden(); }

void Page::setBody(QWidget* body, bool scrollable) {
    auto* slotLayout = static_cast<QVBoxLayout*>(m->bodySlot->layout());
    if (m->scroll) {
        delete m->scroll;  // deletes the old body with it
        m->scroll = nullptr;
    } else {
        delete m->body;
    }
    m->body = body;
    if (!body) return;
    body->setObjectName(body->objectName().isEmpty() ? QStringLiteral("PageBody")
                                                     : body->objectName());
    if (scrollable) {
        m->scroll = new QScrollArea(m->bodySlot);
        m->scroll->setObjectName(QStringLiteral("PageScroll"));
        m->scroll->setFrameShape(QFrame::NoFrame);
        m->scroll->setWidgetResizable(true);
        m->scroll->setWidget(body);
        slotLayout->addWidget(m->scroll);
    } else {
        body->setParent(m->bodySlot);
        slotLayout->addWidget(body);
    }
}

QWidget* Page::body() const { return m->body; }

void Page::addTitleBarWidget(QWidget* w) { m->trailing->addWidget(w); }

namespace {
void showState(QStackedWidget* content, QWidget* bodySlot, QWidget* loadingView,
               QWidget* errorView, bool loading, const QString& error) {
    if (loading)
        content->setCurrentWidget(loadingView);
    else if (!error.isEmpty())
        content->setCurrentWidget(errorView);
    else
        content->setCurrentWidget(bodySlot);
}
}  // namespace

void Page::setLoading(bool loading) {
    m->loading = loading;
    showState(m->content, m->bodySlot, m->loadingView, m->errorView, m->loading, m->error);
}

bool Page::isLoading() const { return m->loading; }

void Page::setError(const QString& text) {
    m->error = text;
    m->errorView->setText(text.isEmpty() ? QString() : QStringLiteral("Error: ") + text);
    m->errorView->setAccessibleName(m->errorView->text());
    showState(m->content, m->bodySlot, m->loadingView, m->errorView, m->loading, m->error);
}

QString Page::errorText() const { return m->error; }

void Page::showMessage(const QString& text) { ui::showMessage(this, text); }

PageStack* Page::stack() const {
    PageStack* s = PageStack::of(this);
    return s && s->contains(this) ? s : nullptr;
}

bool Page::isInStack() const { return stack() != nullptr; }

void Page::setBackVisible(bool visible) { m->back->setVisible(visible); }

}  // namespace ui
