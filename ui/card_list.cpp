/*
 * Draws long lists by building only the entries somebody looks at. The view hands a row count, a
 * fixed number of lines and a source function to the model, which resets and forgets its cached
 * cards. While painting, the delegate asks the model for each card, and the model calls the source
 * only when the row is not cached. Row heights come from the font and the line count alone, so no
 * card is built to measure the list.
 */
#include "ui/card_list.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace ui {

namespace {

// Reaching this many cached cards empties the whole cache, so it should stay well above the number
// of rows on screen.
constexpr int kCacheLimit = 512;
constexpr int kOuterMarginX = 16;  // card edge to the view's edge
constexpr int kOuterMarginY = 6;
constexpr int kPadding = 14;  // card edge to the text
constexpr int kTitleGap = 4;  // extra space under the title line
constexpr qreal kRadius = 8;

QFont titleFont(const QFont& base) {
    QFont f = base;
    f.setBold(true);
    return f;
}

}  // namespace

// ---- Model ----------------------------------------------------------------------------

CardListModel::CardListModel(QObject* parent) : QAbstractListModel(parent) {}

// The cache is keyed by row number alone, so it must be emptied before endResetModel() lets views
// ask again; otherwise row 0 would still show the old source's card.
void CardListModel::setSource(int count, int lineCount, CardSource source) {
    beginResetModel();
    m_count = count;
    m_lineCount = lineCount;
    m_source = std::move(source);
    m_cache.clear();
    endResetModel();
}

int CardListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_count;
}

// A row out of range or a missing source gives an empty card. With 512 cards cached, the next new
// row clears them all and is stored alone. The card is returned by value, so a later clear cannot
// invalidate it.
Card CardListModel::card(int row) const {
    if (row < 0 || row >= m_count || !m_source) return {};
    if (auto it = m_cache.constFind(row); it != m_cache.constEnd()) return *it;
    if (m_cache.size() >= kCacheLimit) m_cache.clear();
    Card c = m_source(row);
    m_cache.insert(row, c);
    return c;
}

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_count) return {};
    switch (role) {
        case Qt::DisplayRole:
            return card(index.row()).title;
        case Qt::AccessibleTextRole:
        case Qt::ToolTipRole: {
            const Card c = card(index.row());
            QStringList all{c.title};
            all += c.lines;
            return all.join(QLatin1Char('\n'));
        }
        default:
            return {};
    }
}

// ---- Delegate -------------------------------------------------------------------------

CardDelegate::CardDelegate(CardList::Style style, QObject* parent)
    : QStyledItemDelegate(parent), m_style(style) {}

// Must add up the same steps paint() takes. With a title line of 20 px, body lines of 18 px and
// two lines, a Card entry is 12 + 28 + 20 + 4 + 36 = 100 px high and a Plain one 88.
QSize CardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const CardListModel*>(index.model());
    const int lines = model ? model->lineCount() : 0;
    const QFontMetrics body(option.font);
    const QFontMetrics title(titleFont(option.font));
    const int marginY = m_style == CardList::Style::Card ? kOuterMarginY : 0;
    const int height =
        2 * marginY + 2 * kPadding + title.lineSpacing() + kTitleGap + lines * body.lineSpacing();
    return {option.rect.width() > 0 ? option.rect.width() : 200, height};
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
    // Behind a proxy model this cast gives null: nothing is painted, and sizeHint() counts no body
    // lines.
    const auto* model = qobject_cast<const CardListModel*>(index.model());
    if (!model) return;
    const Card card = model->card(index.row());
    const QPalette& pal = option.palette;

    // The view uses one painter for many entries, so pen, brush, font and hints are restored at
    // the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QRect box = option.rect;
    if (m_style == CardList::Style::Card) {
        box.adjust(kOuterMarginX, kOuterMarginY, -kOuterMarginX, -kOuterMarginY);
        // A soft shadow under a white card.
        QPainterPath shadow;
        // The 2 px drop stays within the 6 px outer margin, so the shadow does not reach the next
        // entry.
        shadow.addRoundedRect(QRectF(box).translated(0, 2), kRadius, kRadius);
        painter->fillPath(shadow, QColor(0, 0, 0, 40));
        QPainterPath path;
        path.addRoundedRect(QRectF(box), kRadius, kRadius);
        painter->fillPath(path, pal.color(QPalette::Base));
    } else {
        painter->setPen(QPen(pal.color(QPalette::Mid), 1));
        painter->drawLine(box.bottomLeft(), box.bottomRight());
    }
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(pal.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        // Inset by half the 2 px pen, so the stroke stays inside the box.
        painter->drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), kRadius, kRadius);
    }

    const QRect text = box.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    painter->setPen(pal.color(QPalette::Text));
    const QFont tf = titleFont(option.font);
    const QFontMetrics tm(tf);
    const QFontMetrics bm(option.font);
    int y = text.top();
    painter->setFont(tf);
    painter->drawText(QRect(text.left(), y, text.width(), tm.lineSpacing()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      tm.elidedText(card.title, Qt::ElideRight, text.width()));
    y += tm.lineSpacing() + kTitleGap;
    painter->setFont(option.font);
    // Draws every line the card has, while the height allows for lineCount; a source must not
    // return more lines than it announced.
    for (const QString& line : card.lines) {
        painter->drawText(QRect(text.left(), y, text.width(), bm.lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          bm.elidedText(line, Qt::ElideRight, text.width()));
        y += bm.lineSpacing();
    }
    painter->restore();
}

// ---- View -----------------------------------------------------------------------------

CardList::CardList(QWidget* parent, Style style)
    : QListView(parent), m_model(new CardListModel(this)) {
    setModel(m_model);
    setItemDelegate(new CardDelegate(style, this));
    // Equal heights let the view place any entry without measuring the others.
    setUniformItemSizes(true);
    // Makes scroll bar units pixels, which the step set in setSource() relies on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    viewport()->setAutoFillBackground(false);
    setSpacing(0);
}

void CardList::setSource(int count, int lineCount, CardSource source) {
    m_model->setSource(count, lineCount, std::move(source));
    verticalScrollBar()->setSingleStep(QFontMetrics(font()).lineSpacing() * 3);
    // The reset dropped the current entry; the arrow keys and Enter need one to start from.
    if (count > 0) setCurrentIndex(m_model->index(0));
}

int CardList::count() const { return m_model->rowCount(); }

Card CardList::card(int row) const { return m_model->card(row); }

// Each call adds a handler beside earlier ones. The style is asked once, here: where a single
// click already activates, connecting clicked as well would run the handler twice.
void CardList::onOpen(std::function<void(int row)> open) {
    const auto byRow = [open = std::move(open)](const QModelIndex& i) { open(i.row()); };
    connect(this, &QAbstractItemView::activated, this, byRow);
    if (!style()->styleHint(QStyle::SH_ItemView_ActivateItemOnSingleClick, nullptr, this))
        connect(this, &QAbstractItemView::clicked, this, byRow);
}

}  // namespace ui
