#pragma once
// A lazily drawn, read-only list of cards (a title line over a fixed number of text
// lines). The lines of an entry are produced on demand, only for the entries that are
// painted or asked for, so lists of hundreds of thousands of entries open at once and
// scroll smoothly. Knows nothing of what the entries mean.
//
// Every entry exposes its visible lines (title first, one per line) as its
// Qt::AccessibleTextRole and Qt::ToolTipRole data, and the title as Qt::DisplayRole.
// The list takes keyboard focus; arrows, Page Up/Down, Home and End scroll it.

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

namespace ui {

struct Card {
    QString title;
    QStringList lines;
};

// Produces the card of one entry, 0 <= row < count. Called on the UI thread only.
using CardSource = std::function<Card(int row)>;

class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CardListModel(QObject* parent = nullptr);

    // Replaces the content (a model reset). `lineCount` is the number of lines under the
    // title of every card; all entries have the same height.
    void setSource(int count, int lineCount, CardSource source);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int lineCount() const { return m_lineCount; }
    // The card of an entry (cached for the entries drawn last).
    Card card(int row) const;

private:
    int m_count = 0;
    int m_lineCount = 0;
    CardSource m_source;
    // A small cache: painting asks for the same entries several times per frame.
    mutable QHash<int, Card> m_cache;
};

class CardList : public QListView {
    Q_OBJECT
public:
    enum class Style {
        Card,   // a raised white card with margins around it
        Plain,  // a plain list entry with a divider line under it
    };

    explicit CardList(QWidget* parent = nullptr, Style style = Style::Card);

    void setSource(int count, int lineCount, CardSource source);
    int count() const;
    Card card(int row) const;
    CardListModel* cardModel() const { return m_model; }
    // Runs `open` with the row the user opens: on Enter always, on a click where the style
    // does not already open an entry with a single click.
    void onOpen(std::function<void(int row)> open);

private:
    CardListModel* m_model = nullptr;
};

// Paints one card: the title in bold, then the lines, left-aligned, elided at the right.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardDelegate(CardList::Style style, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CardList::Style m_style;
};

}  // namespace ui
