/*
 * Reads a box off the UI thread, turns its rows into student entries and shows them as a sortable,
 * searchable list of tiles. The entries are held sorted in m_entries, while m_shown holds the
 * positions of those that match the search, so a list row leads to an entry only through m_shown.
 * Loading, sorting and searching all end in refreshList(), which rebuilds m_shown and the count.
 * Any change to m_entries must be followed by that call, because the tiles are read from both
 * vectors when they are drawn.
 */
#include "screens/student_picker.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>

#include "charts/chart_support.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"
#include "record/year_group.h"
#include "ui/card_list.h"
#include "ui/page_stack.h"
#include "ui/search_field.h"
#include "ui/theme.h"

namespace {

// The sort value of a year group that is not a whole number, which puts such texts after ordinary
// years: "12" sorts as 12, "Staff" and "" as 999999.
constexpr long long kNoYear = 999999;
constexpr int kTilePaddingX = 16;
constexpr int kTilePaddingY = 10;
constexpr int kChevronPx = 24;
constexpr int kMinStripWidth = 120;
constexpr int kTitleBarReserve = 120;  // the title's least distance from the left edge
constexpr int kTitleGap = 32;          // between the title and the strip, and the right margin

// A list tile: the title in large bold type over the grey subtitle, a chevron at the end
// and a thin divider under it.
class TileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A font has either a pixel size or a point size, and pixelSize() is -1 when it was set in
    // points, hence the two branches. Both enlarge by a quarter; pixels are whole, so 16 becomes
    // 20 and 13 becomes 16.
    static QFont titleFont(const QFont& base) {
        QFont f = base;
        f.setBold(true);
        if (base.pixelSize() > 0)
            f.setPixelSize(base.pixelSize() * 5 / 4);
        else
            f.setPointSizeF(base.pointSizeF() * 1.25);
        return f;
    }

    // The height has to agree with what paint() lays out: padding above and below, one line of
    // each font, and a pixel for the divider. The width of 300 only serves when the view passes no
    // rectangle yet.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const int h = 2 * kTilePaddingY + QFontMetrics(titleFont(option.font)).lineSpacing() +
                      QFontMetrics(option.font).lineSpacing() + 1;
        return {option.rect.width() > 0 ? option.rect.width() : 300, h};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The delegate takes its text from the card, not from item roles, so it draws nothing for
        // another kind of model. Leaving here is before save(), so no restore() is owed.
        const auto* model = qobject_cast<const ui::CardListModel*>(index.model());
        if (!model) return;
        const ui::Card card = model->card(index.row());
        const QPalette& pal = option.palette;
        const QRect box = option.rect;

        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(box, QColor(0, 0, 0, 12));
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(pal.color(QPalette::Highlight), 2));
            // The pen is two pixels wide and centred on the rectangle's edge, so an inset of one
            // keeps it inside the tile; the second pixel at the bottom leaves room for the
            // divider.
            p->drawRect(QRectF(box).adjusted(1, 1, -1, -2));
        }
        p->setPen(QPen(pal.color(QPalette::Mid), 1));
        p->drawLine(box.bottomLeft(), box.bottomRight());

        const QRect chevron(box.right() - kTilePaddingX - kChevronPx, box.top(), kChevronPx,
                            box.height());
        p->setFont(ui::theme::iconFont(kChevronPx));
        p->setPen(pal.color(QPalette::PlaceholderText));
        p->drawText(chevron, Qt::AlignCenter, QString(QChar(ui::theme::icons::kChevronRight)));

        // The text ends one padding before the chevron. In a tile 400 wide starting at 0, the
        // chevron starts at 399 - 16 - 24 = 359, and the text runs from 16 with a width of 359 -
        // 16 - 16 = 327.
        const QRect text(box.left() + kTilePaddingX, box.top() + kTilePaddingY,
                         chevron.left() - kTilePaddingX - box.left() - kTilePaddingX,
                         box.height() - 2 * kTilePaddingY);
        const QFont tf = titleFont(option.font);
        const QFontMetrics tm(tf);
        const QFontMetrics bm(option.font);
        p->setFont(tf);
        p->setPen(pal.color(QPalette::Text));
        p->drawText(QRect(text.left(), text.top(), text.width(), tm.lineSpacing()),
                    Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(card.title, Qt::ElideRight, text.width()));
        p->setFont(option.font);
        p->setPen(pal.color(QPalette::PlaceholderText));
        // value(0) gives an empty text for a card without lines, where indexing would be out of
        // range.
        const QString subtitle = card.lines.value(0);
        p->drawText(
            QRect(text.left(), text.top() + tm.lineSpacing(), text.width(), bm.lineSpacing()),
            Qt::AlignLeft | Qt::AlignVCenter,
            bm.elidedText(subtitle, Qt::ElideRight, text.width()));
        p->restore();
    }
};

struct ChipSpec {
    const char* label;
    StudentPickerPage::SortMode mode;
};
// The order must be that of SortMode: the constructor adds the chips to m_chips in this order and
// chip() uses the mode's number as the index.
constexpr ChipSpec kChips[] = {
    {"First name", StudentPickerPage::SortMode::FirstName},
    {"Surname", StudentPickerPage::SortMode::Surname},
    {"Year", StudentPickerPage::SortMode::YearGroup},
    {"Year & Surname", StudentPickerPage::SortMode::YearSurname},
};

}  // namespace

// `build` is copied into m_build before the body moves it into the first load, so reload() still
// has a builder. m_source keeps the box name as a bare pointer, so that text must live as long as
// the page.
StudentPickerPage::StudentPickerPage(BoxSource source, EntryBuilder build, Opener open,
                                     QWidget* parent)
    : ui::Page(QStringLiteral("Select a Name"), parent),
      m_open(std::move(open)),
      m_source(source),
      m_build(build) {
    // The sort strip: one row that scrolls sideways when the window is narrow.
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Sort by:")));
    auto* group = new QButtonGroup(this);
    // Exclusive, so checking one chip unchecks the one before; setSortMode() relies on this and
    // only checks the new chip.
    group->setExclusive(true);
    for (const ChipSpec& spec : kChips) {
        const QString label = QString::fromUtf8(spec.label);
        // "&" is part of the label ("Year & Surname"), not a keyboard mnemonic.
        auto* chip =
            new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")));
        chip->setAccessibleName(label);
        chip->setObjectName(QStringLiteral("SortChip"));
        chip->setProperty("chip", true);
        chip->setCheckable(true);
        chip->setChecked(spec.mode == m_sortMode);
        chip->setCursor(Qt::PointingHandCursor);
        group->addButton(chip);
        row->addWidget(chip);
        m_chips.push_back(chip);
        // The chip's own checked state is not consulted: tapping the selected chip sorts
        // again by the same mode.
        connect(chip, &QPushButton::clicked, this, [this, mode = spec.mode] { setSortMode(mode); });
    }
    auto* scroller = m_strip = new QScrollArea;
    scroller->setObjectName(QStringLiteral("SortStrip"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidget(strip);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Measured once the chips are in the row, since the size hint depends on them. It is the
    // strip's upper limit here and in resizeEvent(), so a wide window does not stretch the strip
    // past its chips.
    m_fullStripWidth = strip->sizeHint().width() + 4;
    scroller->setMinimumWidth(kMinStripWidth);
    scroller->setMaximumWidth(m_fullStripWidth);
    scroller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The strip shows the title bar's own background.
    scroller->setAutoFillBackground(false);
    scroller->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    addTitleBarWidget(scroller);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchRow = new QWidget;
    auto* searchLayout = new QVBoxLayout(searchRow);
    searchLayout->setContentsMargins(16, 10, 16, 6);
    searchLayout->setSpacing(4);
    auto* search = new ui::SearchField(QStringLiteral("Search by name"));
    m_search = search;
    m_search->setObjectName(QStringLiteral("StudentSearch"));
    connect(m_search, &QLineEdit::textChanged, this, &StudentPickerPage::setSearchText);
    // Row 0 is the first student that matches the search; with no match openEntry() does nothing.
    connect(m_search, &QLineEdit::returnPressed, this, [this] { openEntry(0); });
    searchLayout->addWidget(m_search);
    m_count = new QLabel;
    m_count->setObjectName(QStringLiteral("StudentCount"));
    m_count->setForegroundRole(QPalette::PlaceholderText);
    searchLayout->addWidget(m_count);
    column->addWidget(searchRow);

    m_list = new ui::CardList(nullptr, ui::CardList::Style::Plain);
    m_list->setObjectName(QStringLiteral("StudentList"));
    m_list->setItemDelegate(new TileDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(QStringLiteral("Students"));
    m_list->onOpen([this](int entry) { openEntry(entry); });
    search->setResults(m_list);
    column->addWidget(m_list, 1);
    setBody(body, false);

    // Set before the load starts, as applyLoaded() is what ends the loading state, whether the
    // read succeeds or fails.
    setLoading(true);
    loadStudents(source, std::move(build));
}

void StudentPickerPage::resizeEvent(QResizeEvent* event) {
    ui::Page::resizeEvent(event);
    // In a narrow window the title keeps its width and the strip scrolls instead.
    // The title keeps its whole width after the back arrow; the strip takes what is left.
    int titleEnd = kTitleBarReserve;
    if (const auto* label = findChild<QLabel*>(QStringLiteral("TitleBarTitle")))
        titleEnd = std::max(label->mapTo(this, QPoint(0, 0)).x(), kTitleBarReserve) +
                   label->fontMetrics().horizontalAdvance(title()) + kTitleGap;
    // With the label at x = 56 and a title 140 wide, titleEnd is 120 + 140 + 32 = 292, so a window
    // of 800 leaves 508 for the strip. A window of 380 leaves 88, which is raised to
    // kMinStripWidth. std::clamp needs its lower bound to be no greater than the upper one, so the
    // full strip must not be narrower than kMinStripWidth.
    const int room = width() - titleEnd;
    m_strip->setMaximumWidth(std::clamp(room, kMinStripWidth, m_fullStripWidth));
}

QAbstractButton* StudentPickerPage::chip(SortMode mode) const {
    return m_chips.at(static_cast<std::size_t>(mode));
}

// Also brings the chip into line when the mode is set from code. setChecked() does not emit
// clicked, so this does not call itself again.
void StudentPickerPage::setSortMode(SortMode mode) {
    m_sortMode = mode;
    chip(mode)->setChecked(true);
    // Sorting moves the entries, so the positions in m_shown are out of date until refreshList()
    // has run.
    applySort(m_entries, m_sortMode);
    refreshList();
}

long long StudentPickerPage::yearAsIntOrMax(const QString& text) {
    bool ok = false;
    // The conversion fails for an empty text, for "Year 7" or "7a", and for a number too large for
    // the type; all of these give kNoYear.
    const long long v = text.trimmed().toLongLong(&ok);
    return ok ? v : kNoYear;
}

int StudentPickerPage::compareYearGroup(const QString& a, const QString& b) {
    const long long ya = yearAsIntOrMax(a);
    const long long yb = yearAsIntOrMax(b);
    // Reached by equal numbers and by two texts without a number. "7" against "10" is settled
    // below as 7 < 10, though as text "10" would come first; "Staff" against "" ties at 999999 and
    // is settled here, the empty text first.
    if (ya == yb) return QString::compare(a, b, Qt::CaseSensitive);
    return ya < yb ? -1 : 1;
}

// Adding keys A, B and A again leaves two entries, the second A followed by B. Positions are
// stored instead of pointers because the vector may move its entries as it grows. take() moves the
// entries out but leaves the positions, so it has to be the last call.
void StudentPickerPage::EntriesByKey::add(const QString& key, StudentEntry entry) {
    if (auto it = m_positionOfKey.constFind(key); it != m_positionOfKey.constEnd()) {
        m_entries[*it] = std::move(entry);
    } else {
        // The size before push_back is the index the new entry will get, so this line must come
        // first.
        m_positionOfKey.insert(key, m_entries.size());
        m_entries.push_back(std::move(entry));
    }
}

void StudentPickerPage::applySort(std::vector<StudentEntry>& entries, SortMode mode) {
    const auto text = [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseSensitive);
    };
    // Stable, so entries equal in all three fields keep the order they had, which after a change
    // of mode is the order of the previous sort.
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const StudentEntry& a, const StudentEntry& b) {
                         int c = 0;
                         switch (mode) {
                             case SortMode::FirstName:
                                 c = text(a.firstName, b.firstName);
                                 if (c == 0) c = compareYearGroup(a.yearGroup, b.yearGroup);
                                 if (c == 0) c = text(a.lastName, b.lastName);
                                 break;
                             case SortMode::Surname:
                                 c = text(a.lastName, b.lastName);
                                 if (c == 0) c = compareYearGroup(a.yearGroup, b.yearGroup);
                                 if (c == 0) c = text(a.firstName, b.firstName);
                                 break;
                             case SortMode::YearGroup:
                             case SortMode::YearSurname:
                                 // Both year modes sort alike. Year 7 Smith, year 10 Adams and
                                 // year 7 Brown come out as Brown, Smith, Adams. Since " 7" and
                                 // "7" differ in compareYearGroup(), every " 7" precedes every "7"
                                 // whatever the surname.
                                 c = compareYearGroup(a.yearGroup, b.yearGroup);
                                 if (c == 0) c = text(a.lastName, b.lastName);
                                 if (c == 0) c = text(a.firstName, b.firstName);
                                 break;
                         }
                         return c < 0;
                     });
}

// Passes a copy of m_build, so the page can be reloaded repeatedly. The sort mode and the search
// key are members that loading leaves alone, and applyLoaded() applies them to the new entries.
void StudentPickerPage::reload() { loadStudents(m_source, m_build); }

void StudentPickerPage::loadStudents(const BoxSource& source, EntryBuilder build) {
    struct Loaded {
        std::vector<StudentEntry> entries;
        QString error;
    };
    // Grouping a large school's rows takes long enough to stall the window: it runs on
    // the committed snapshot in the thread pool.
    ops::runner().read<Loaded>(
        this, source.box, source.type,
        [build = std::move(build)](const std::vector<store::Value>& values) -> Loaded {
            try {
                std::vector<StudentEntry> entries = build(values);
                // Folded once per entry here, so that each keystroke only has to compare finished
                // keys.
                for (StudentEntry& e : entries) e.searchKey = searchKey(e.displayName);
                return {std::move(entries), {}};
            } catch (const std::exception& e) {
                // A builder's exception is turned into text and travels back as part of the
                // result; a failure reported by the runner itself comes through the last callback.
                // Both end in applyLoaded().
                return {{}, ops::errorText(e)};
            }
        },
        [this](Loaded loaded) { applyLoaded(std::move(loaded.entries), loaded.error); },
        [this](const QString& error) { applyLoaded({}, error); });
}

// An empty `error` means success. On failure m_entries and the list are left as they were; in both
// cases the loading state ends, but only success moves the focus to the search field.
void StudentPickerPage::applyLoaded(std::vector<StudentEntry> entries, const QString& error) {
    if (!error.isEmpty()) {
        setError(error);
    } else {
        m_entries = std::move(entries);
        // The builder need not sort: its order only decides between entries that applySort() finds
        // equal.
        applySort(m_entries, m_sortMode);
        refreshList();
        if (m_entries.empty() && !m_emptyText.isEmpty()) {
            // Over the empty list, which stays the body.
            auto* empty = new QLabel(m_emptyText);
            empty->setObjectName(QStringLiteral("EmptyText"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setWordWrap(true);
            empty->setMargin(24);
            auto* layout = new QVBoxLayout(m_list->viewport());
            layout->addWidget(empty);
        }
    }
    setLoading(false);
    if (error.isEmpty()) m_search->setFocus();
}

void StudentPickerPage::setSearchText(const QString& query) {
    // setText() emits textChanged at once, so the nested call stores the key and refreshes the
    // list; the outer call then finds the key unchanged and stops, and the list is rebuilt once.
    if (m_search->text() != query) m_search->setText(query);  // comes back here
    const QString key = searchKey(query);
    // Edits that fold to the same key, such as a trailing space or "Zoe" becoming "Zoë", leave the
    // list alone.
    if (key == m_queryKey) return;
    m_queryKey = key;
    refreshList();
}

// Names and queries must both pass through here, or they would not compare. "O'Brien-Łuk" loses
// its apostrophe, gets a space for the dash and "l" for "Ł", and ends as "obrien luk".
QString StudentPickerPage::searchKey(const QString& text) {
    // Compatibility decomposition splits "ë" into "e" and a combining mark (and "ﬁ" into
    // "fi"); the marks are then dropped.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        switch (c.category()) {
            case QChar::Mark_NonSpacing:
            case QChar::Mark_SpacingCombining:
            case QChar::Mark_Enclosing:
                continue;
            case QChar::Punctuation_Dash:
                folded += u' ';
                continue;
            default:
                break;
        }
        // Letters that carry their accent inside (no decomposition separates them), and
        // apostrophes, dropped so that "obrien" finds "O'Brien".
        static const std::pair<char16_t, const char*> kLetters[] = {
            {u'ø', "o"},  {u'Ø', "o"},     {u'ł', "l"},     {u'Ł', "l"},  {u'đ', "d"},  {u'Đ', "d"},
            {u'ß', "ss"}, {u'æ', "ae"},    {u'Æ', "ae"},    {u'œ', "oe"}, {u'Œ', "oe"}, {u'ı', "i"},
            {u'\'', ""},  {u'\u2019', ""}, {u'\u02BC', ""}, {u'`', ""},
        };
        const auto* letter = std::find_if(std::begin(kLetters), std::end(kLetters),
                                          [c](const auto& l) { return l.first == c.unicode(); });
        if (letter != std::end(kLetters)) {
            // An apostrophe maps to an empty text, so it vanishes without splitting the word.
            // Capitals can map to small letters, as the case is folded afterwards anyway.
            folded += QLatin1String(letter->second);
            continue;
        }
        folded += c;
    }
    // simplified() runs last because the dashes have added spaces: "Ann - Marie" has three in a
    // row by now and becomes "ann marie".
    return folded.toCaseFolded().simplified();
}

// Words match anywhere and in any order: "nun zo" finds "zoe garcia nunez", and "ann" finds
// "joanne". Both arguments must already be folded by searchKey().
bool StudentPickerPage::matchesSearch(const QString& nameKey, const QString& queryKey) {
    if (queryKey.isEmpty()) return true;
    for (const QStringView word : QStringView(queryKey).split(u' ', Qt::SkipEmptyParts))
        if (!nameKey.contains(word)) return false;
    return true;
}

void StudentPickerPage::refreshList() {
    m_shown.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (matchesSearch(m_entries[i].searchKey, m_queryKey)) m_shown.push_back(i);
    // The function given here looks the entry up when a card is asked for, so no card is built in
    // advance for a long list.
    m_list->setSource(static_cast<int>(m_shown.size()), 1, [this](int row) {
        const StudentEntry& e = m_entries.at(m_shown.at(static_cast<std::size_t>(row)));
        // As the year-group charts write it: "Year 9", "No year group".
        const QString year = year_group::isMissing(e.yearGroup)
                                 ? year_group::title(e.yearGroup)
                                 : year_group::withYearWord(e.yearGroup);
        return ui::Card{e.displayName, {year}};
    });
    // A fixed locale keeps the comma in "1,500" whatever the system's settings are.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto total = static_cast<qlonglong>(m_entries.size());
    // The plural follows the total and not the number shown: "1 of 37 students", but "1 of 1
    // student".
    const QString students = english.toString(total) + (total == 1 ? QStringLiteral(" student")
                                                                   : QStringLiteral(" students"));
    m_count->setText(m_queryKey.isEmpty()
                         ? students
                         : english.toString(static_cast<qlonglong>(m_shown.size())) +
                               QStringLiteral(" of ") + students);
}

void StudentPickerPage::openEntry(int row) {
    // Covers Enter pressed while nothing is listed, and a page made without an opener. Otherwise,
    // with m_shown = {4, 9}, row 1 opens m_entries[9].
    if (row < 0 || row >= static_cast<int>(m_shown.size()) || !m_open) return;
    ui::openPage(this, m_open(m_entries[m_shown[static_cast<std::size_t>(row)]]));
}
