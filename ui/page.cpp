/*
 * Lays out a screen as a title bar, optional banners and a content area that shows the body, a
 * loading view or an error. setLoading() and setError() each record their state in Parts and then
 * call showState(), where loading outranks an error and an error outranks the body. TitleLabel
 * fits the title to the width it is given, and BusyIndicator animates only while it is visible.
 * The widgets belong to the Qt parent chain; Parts just points to them.
 */
#include "ui/page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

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
        setTextFormat(Qt::PlainText);
        // Ignored makes the layout disregard the width hint of the text, so the label takes
        // whatever space is left.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString& text) {
        // Kept apart from text(), which may hold an elided or broken version; title() and the
        // accessible name need the whole one.
        m_full = text;
        setAccessibleName(text);
        layOut();
    }
    const QString& fullText() const { return m_full; }
    // The lines a wrapped title takes ask for their height, but never raise the window's
    // minimum: a title laid out before its width is known would make it grow.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        layOut();
    }
    void changeEvent(QEvent* e) override {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) layOut();
    }

private:
    // A title of two parts ("Sleep \u2014 Anna Smith") too wide for one line puts its second
    // part under the first, on as many lines as it needs: a student's name is never cut.
    // When it needs more than two lines, the whole title takes the compact size.
    void layOut() {
        // While the compact size is on, font() is the smaller font, so the normal one is recorded
        // only when it is off. The choice below is measured with the normal font; with the current
        // one the title could flip between the sizes.
        if (!m_compact) m_fullSize = font();
        const qsizetype split = m_full.indexOf(kSeparator);
        const QString second = split > 0 ? m_full.mid(split + kSeparator.size()) : QString();
        // A second part of two lines keeps the normal size and one of three switches to compact.
        // The cheaper width test comes first, so a title that fits is never wrapped here.
        const bool compact = split > 0 &&
                             QFontMetrics(m_fullSize).horizontalAdvance(m_full) > width() &&
                             wrapped(second, m_fullSize, width()).size() > 2;
        if (compact != m_compact) {
            // Must be set before the polish below: the font change calls layOut() again from
            // within, and that call has to find the new state, or it would polish once more.
            m_compact = compact;
            setProperty("compact", compact);
            // The style sheet sizes the font; the font change lays the title out again.
            style()->unpolish(this);
            style()->polish(this);
        }
        // Read after the switch above, so the text is fitted with the font now in force.
        const QFontMetrics fm = fontMetrics();
        const int w = width();
        QString shown = fm.elidedText(m_full, Qt::ElideRight, w);
        if (shown != m_full && split > 0) {
            QStringList lines{fm.elidedText(m_full.left(split), Qt::ElideRight, w)};
            lines << wrapped(second, font(), w);
            shown = lines.join(u'\n');
        }
        // Setting the text only when it differs lets the layout settle, since a new text changes
        // the size hint and may resize the label, which calls layOut() again.
        if (shown != text()) setText(shown);
    }
    // `text` in lines no wider than `w`, broken between words, or inside a word wider than
    // a line.
    static QStringList wrapped(const QString& text, const QFont& font, int w) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Keeps the line width positive while the label has no width yet.
            line.setLineWidth(std::max(w, 1));
            // The space at which a line breaks is counted to that line, hence the trimming.
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }
    static inline const QString kSeparator = QStringLiteral(" \u2014 ");
    QString m_full;
    bool m_compact = false;
    QFont m_fullSize;  // the font before the compact size
};

// A spinning arc, the indeterminate progress indicator of loading screens.
class BusyIndicator : public QWidget {
public:
    explicit BusyIndicator(QWidget* parent) : QWidget(parent) {
        setFixedSize(56, 56);
        setAccessibleName(QStringLiteral("Loading"));
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // 6 degrees every 16 ms make a full turn in 60 steps, or 960 ms.
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    // The timer runs only between show and hide, so a loading view that is not on screen causes no
    // repaints.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Highlight), 5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // The pen is 5 pixels wide and reaches 2.5 beyond the arc's line, so an inset of 4 keeps
        // the stroke inside the widget.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        // Qt angles are in 1/16 degree, counter-clockwise.
        p.drawArc(r, -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    // In degrees, 0 to 354. paintEvent() negates it, which makes the arc turn clockwise.
    int m_angle = 0;
};

}  // namespace

struct Page::Parts {
    QWidget* titleBar = nullptr;
    QVBoxLayout* outer = nullptr;
    QToolButton* back = nullptr;
    TitleLabel* title = nullptr;
    QHBoxLayout* trailing = nullptr;
    QStackedWidget* content = nullptr;
    // Stays in the stacked widget for the page's whole life, so setBody() can swap the body
    // without changing which view is shown.
    QWidget* bodySlot = nullptr;
    QWidget* body = nullptr;
    QScrollArea* scroll = nullptr;
    QWidget* loadingView = nullptr;
    QLabel* errorView = nullptr;
    // Held separately from the error, so an error set during loading comes into view when loading
    // ends.
    bool loading = false;
    QString error;
    bool centered = false;
};

Page::Page(const QString& title, QWidget* parent)
    : QWidget(parent), m_parts(std::make_unique<Parts>()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_parts->titleBar = new QWidget(this);
    m_parts->titleBar->setObjectName(QStringLiteral("TitleBar"));
    m_parts->titleBar->setAttribute(Qt::WA_StyledBackground);
    m_parts->titleBar->setAutoFillBackground(true);
    auto* bar = new QHBoxLayout(m_parts->titleBar);
    bar->setContentsMargins(8, 6, 16, 6);
    bar->setSpacing(8);
    m_parts->back = theme::makeIconButton(theme::icons::kArrowBack, theme::kBackIconPx,
                                          QStringLiteral("Back"), m_parts->titleBar);
    m_parts->back->setObjectName(QStringLiteral("BackButton"));
    m_parts->back->hide();
    connect(m_parts->back, &QToolButton::clicked, this, &Page::backRequested);
    bar->addWidget(m_parts->back);
    m_parts->title = new TitleLabel(m_parts->titleBar);
    m_parts->title->setMinimumHeight(60);
    bar->addWidget(m_parts->title, 1);
    m_parts->trailing = new QHBoxLayout;
    m_parts->trailing->setSpacing(8);
    bar->addLayout(m_parts->trailing);
    outer->addWidget(m_parts->titleBar);
    m_parts->outer = outer;

    m_parts->content = new QStackedWidget(this);
    m_parts->content->setObjectName(QStringLiteral("PageContent"));
    m_parts->bodySlot = new QWidget(m_parts->content);
    auto* slotLayout = new QVBoxLayout(m_parts->bodySlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_parts->content->addWidget(m_parts->bodySlot);

    m_parts->loadingView = new QWidget(m_parts->content);
    auto* loadingLayout = new QVBoxLayout(m_parts->loadingView);
    loadingLayout->addWidget(new BusyIndicator(m_parts->loadingView), 0, Qt::AlignCenter);
    m_parts->content->addWidget(m_parts->loadingView);

    m_parts->errorView = new QLabel(m_parts->content);
    m_parts->errorView->setObjectName(QStringLiteral("PageError"));
    m_parts->errorView->setTextFormat(Qt::PlainText);  // error texts may quote file contents
    m_parts->errorView->setAlignment(Qt::AlignCenter);
    m_parts->errorView->setWordWrap(true);
    m_parts->errorView->setMargin(24);
    m_parts->errorView->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_parts->content->addWidget(m_parts->errorView);
    outer->addWidget(m_parts->content, 1);

    setTitle(title);
}

Page::~Page() = default;

QString Page::title() const { return m_parts->title->fullText(); }

void Page::setTitle(const QString& title) {
    m_parts->title->setFullText(title);
    setWindowTitle(title);
    setAccessibleName(title);
}

void Page::setTitleCentered(bool centered) {
    m_parts->centered = centered;
    m_parts->title->setAlignment(centered ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
}

// isHidden() reflects the button's own setting; isVisible() would also be false while the page
// itself is not on screen.
bool Page::isBackVisible() const { return !m_parts->back->isHidden(); }

// Takes ownership of the new body and deletes the old one at once, so pointers into the old body
// end here and the current body must not be passed again. A null body leaves the slot empty.
void Page::setBody(QWidget* body, bool scrollable) {
    auto* slotLayout = static_cast<QVBoxLayout*>(m_parts->bodySlot->layout());
    if (m_parts->scroll) {
        delete m_parts->scroll;  // deletes the old body with it
        m_parts->scroll = nullptr;
    } else {
        // Does nothing on the first call, when there is no body yet.
        delete m_parts->body;
    }
    m_parts->body = body;
    if (!body) return;
    body->setObjectName(body->objectName().isEmpty() ? QStringLiteral("PageBody")
                                                     : body->objectName());
    if (scrollable) {
        m_parts->scroll = new QScrollArea(m_parts->bodySlot);
        m_parts->scroll->setObjectName(QStringLiteral("PageScroll"));
        m_parts->scroll->setFrameShape(QFrame::NoFrame);
        m_parts->scroll->setWidgetResizable(true);
        // No Tab stop of its own, where nothing shows the focus: it scrolls to the
        // focused control, and the wheel and scroll bar scroll it.
        m_parts->scroll->setFocusPolicy(Qt::NoFocus);
        m_parts->scroll->setWidget(body);
        slotLayout->addWidget(m_parts->scroll);
    } else {
        body->setParent(m_parts->bodySlot);
        slotLayout->addWidget(body);
    }
}

QWidget* Page::body() const { return m_parts->body; }

void Page::addTitleBarWidget(QWidget* w) { m_parts->trailing->addWidget(w); }

// With the title bar at index 0 and the content at 1, the first banner goes in at 1 and the next
// at 2. The page becomes the banner's parent.
void Page::addBanner(QWidget* banner) {
    // After the title bar and any banner before it, before the content.
    m_parts->outer->insertWidget(m_parts->outer->indexOf(m_parts->content), banner);
}

namespace {
// Gets both states each time, so the view shown does not depend on whether setLoading() or
// setError() was called first.
void showState(QStackedWidget* content, QWidget* bodySlot, QWidget* loadingView, QWidget* errorView,
               bool loading, const QString& error) {
    if (loading)
        content->setCurrentWidget(loadingView);
    else if (!error.isEmpty())
        content->setCurrentWidget(errorView);
    else
        content->setCurrentWidget(bodySlot);
}
}  // namespace

void Page::setLoading(bool loading) {
    m_parts->loading = loading;
    showState(m_parts->content, m_parts->bodySlot, m_parts->loadingView, m_parts->errorView,
              m_parts->loading, m_parts->error);
}

bool Page::isLoading() const { return m_parts->loading; }

// An empty text clears the error. The prefix is only for display: for "x" the view reads "Error:
// x", while errorText() returns "x".
void Page::setError(const QString& text) {
    m_parts->error = text;
    m_parts->errorView->setText(text.isEmpty() ? QString() : QStringLiteral("Error: ") + text);
    m_parts->errorView->setAccessibleName(m_parts->errorView->text());
    showState(m_parts->content, m_parts->bodySlot, m_parts->loadingView, m_parts->errorView,
              m_parts->loading, m_parts->error);
}

QString Page::errorText() const { return m_parts->error; }

// Turns a std::exception from the loader into the error view and returns false; anything else
// thrown passes through. Success leaves the loading state and an earlier error as they are, so
// clearing them is up to the loader or the caller.
bool Page::loadOrShowError(const std::function<void()>& load) {
    try {
        load();
        return true;
    } catch (const std::exception& e) {
        // Recorded before loading ends, so a page that was loading goes straight to the error
        // without showing the body in between.
        setError(QString::fromUtf8(e.what()));
        setLoading(false);
        return false;
    }
}

// The qualification is needed, as the plain name would find this member instead of the free
// function.
void Page::showMessage(const QString& text) { ui::showMessage(this, text); }

PageStack* Page::stack() const {
    PageStack* s = PageStack::of(this);
    // A stack found for this widget counts only if it contains this very page; otherwise the
    // result is null, as it is without a stack.
    return s && s->contains(this) ? s : nullptr;
}

bool Page::isInStack() const { return stack() != nullptr; }

void Page::setBackVisible(bool visible) { m_parts->back->setVisible(visible); }

}  // namespace ui
