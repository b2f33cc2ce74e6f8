/*
 * Turns the theme's constants into one font, palette and style sheet for the application, and
 * builds widgets that the sheet recognises. install() needs an existing application object and
 * sets up fonts, style, palette, sheet and key filter in that order. The factories mark widgets
 * with object names or dynamic properties, and the selectors in styleSheet() match those strings,
 * so a string changed on one side must change on the other. Wrapping buttons and shrinking
 * pictures measure and paint themselves. Pictures can be read ahead on pool threads into a
 * mutex-guarded store, which makePicture() consults before it reads a resource itself.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMutex>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QThreadPool>
#include <QToolButton>
#include <memory>

#include "ui/shadow_effect.h"

namespace ui::theme {

namespace {

// The alpha byte is dropped: 0xFF7FBDB6 becomes "#7fbdb6", the form the style sheet takes.
QString hex(QRgb rgb) { return QColor(rgb).name(QColor::HexRgb); }

// The initial values are the fallback names, kept when a font file cannot be loaded.
struct LoadedFonts {
    QString text = QStringLiteral("Roboto");
    QString icons = QStringLiteral("Material Icons");
};

// Loads the bundled fonts once; the families come from the files themselves.
const LoadedFonts& fonts() {
    // The static's initialiser runs on the first call only, so later calls just return the
    // reference. That first call needs the application object, because Qt's font database depends
    // on it.
    static const LoadedFonts loaded = [] {
        LoadedFonts f;
        for (const char* path : {":/fonts/Roboto-Regular.ttf", ":/fonts/Roboto-Medium.ttf",
                                 ":/fonts/Roboto-Bold.ttf"}) {
            // A failed load gives id -1, for which the family list is empty, so the family found
            // so far stays in place.
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // The three files share one field, so the last one that loads decides the family name.
            if (!families.isEmpty()) f.text = families.first();
        }
        const int iconId =
            QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
        const QStringList iconFamilies = QFontDatabase::applicationFontFamilies(iconId);
        if (!iconFamilies.isEmpty()) f.icons = iconFamilies.first();
        return f;
    }();
    return loaded;
}

// Pictures read ahead by preloadPictures, by path. Shared with the pool threads that read
// them, which hand each over under the lock.
struct PreloadedPictures {
    // Guards both containers below; hold it for each look-up or change, but not while decoding a
    // picture.
    QMutex mutex;
    // Only pictures that decoded successfully, already in the premultiplied format.
    QHash<QString, QImage> read;
    // Paths queued or being decoded. A path leaves this set when its task ends, whether or not the
    // picture could be read.
    QSet<QString> reading;
};
// Each pool task holds its own copy of the shared pointer, so the store outlives a task still
// running when the program's statics are destroyed.
const std::shared_ptr<PreloadedPictures>& preloadedPictures() {
    static const auto pictures = std::make_shared<PreloadedPictures>();
    return pictures;
}

// Enter and Return press a focused button like Space does. QPushButton does this by itself
// once autoDefault is on; tool buttons and buttons made elsewhere get it here.
class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees the events of all its widgets: the cheap type test
    // comes first. Returning true swallows the key press, and returning false lets it go on to its
    // receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Enter on the numeric keypad carries KeypadModifier, which is masked out. Ctrl, Shift or
        // Alt with Enter still counts as modified and passes through.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // An unhandled key press travels up to parent widgets and passes this filter again for
        // each, so only the button that really has the focus may react.
        if (!button || !button->isEnabled() || !button->hasFocus()) return false;
        // Check boxes and radio buttons are QAbstractButtons too; this keeps Enter from toggling
        // them.
        if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
            return false;
        if (auto* push = qobject_cast<QPushButton*>(button); push && push->autoDefault())
            return false;  // handled by QPushButton itself
        // Shows the button pressed and releases it shortly afterwards, so the clicked signal
        // arrives from a timer and not inside this filter.
        button->animateClick();
        return true;
    }
};

// Presses itself on Enter without relying on the application filter. Where install() has set that
// filter, it swallows the key for a focused, enabled button before it gets here, so one key press
// does not click twice.
class IconButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
            (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            animateClick();
            return;
        }
        QToolButton::keyPressEvent(e);
    }
};

// The least a picture gives way to: a hub's buttons above it fit a laptop's screen, and the
// picture still reads as one.
constexpr int kPictureMinHeight = 96;

// Draws its picture scaled down to fit (never up), centred, in a full-width row up to
// kPictureHeight high that gives way down to kPictureMinHeight where the screen is short;
// the pixmap's own size must not widen the layout.
class PictureLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A fixed hint in place of the pixmap's size: a picture 2000 pixels wide asks for no more room
    // than a small one.
    QSize sizeHint() const override { return {kPictureHeight, kPictureHeight}; }
    // Width 0 lets the column become as narrow as its other contents allow; the picture then
    // shrinks when it is painted.
    QSize minimumSizeHint() const override { return {0, kPictureMinHeight}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const QPixmap pix = pixmap();
        if (pix.isNull()) return;
        // With a 1000 x 500 picture in a 600 x 260 label, the height is the tighter limit: the
        // target becomes 520 x 260, drawn at x = 40, y = 0. A 200 x 100 picture already fits,
        // keeps its size and is drawn at x = 200, y = 80.
        QSize target = pix.size();
        if (target.width() > width() || target.height() > height())
            target.scale(size(), Qt::KeepAspectRatio);
        const QRect r(QPoint((width() - target.width()) / 2, (height() - target.height()) / 2),
                      target);
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(r, pix);
    }
};

// A push button whose label wraps onto further lines when the column gets narrower than
// the label, as the large type would otherwise force the window to scroll sideways.
// An '&' is an ordinary character, never a keyboard mnemonic.
class ThemedButton : public QPushButton {
public:
    ThemedButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setShortcut(QKeySequence());  // drop the mnemonic that setText derived from '&'
        // Replaces the policy QPushButton starts with, whose fixed vertical part would hold the
        // button to the height of its hint and leave no room for wrapped lines.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred, QSizePolicy::PushButton);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The preferred size is the whole label on one line; wrapping starts only when the layout
    // gives less width than this.
    QSize sizeHint() const override {
        return boxFor(QSize(fontMetrics().horizontalAdvance(text()), textHeight(text())));
    }
    QSize minimumSizeHint() const override {
        // As narrow as the longest word allows, one line high.
        const QFontMetrics fm = fontMetrics();
        int widest = 0;
        for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = qMax(widest, fm.horizontalAdvance(word));
        // One line's height is only a floor. The height that a narrow column really needs comes
        // from heightForWidth().
        return boxFor(QSize(widest, textHeight(text())));
    }
    bool hasHeightForWidth() const override { return true; }
    // Takes the style's share off the width, wraps the label into the rest, then adds the style's
    // share to the resulting height. A raised button has 57 px padding and a 3 px border on each
    // side, so a width of 400 leaves 280 for text, and the height is that of the lines plus 2 x
    // (13 + 3) = 32.
    int heightForWidth(int width) const override {
        return boxFor(QSize(width, linesFor(width - overhead().width()).height)).height();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // A copy, because the next line changes it while the cached lines must keep their single
        // '&'. The style reads '&' as a mnemonic mark and draws "&&" as one '&'; measuring uses
        // the undoubled text, which has the width that is drawn.
        QString lines = linesFor(width() - overhead().width()).text;
        option.text = lines.replace(QLatin1Char('&'), QStringLiteral("&&"));
        p.drawControl(QStyle::CE_PushButton, option);
    }
    // The cache key holds only the label and the width, so a new font or style would otherwise
    // keep line breaks measured with the old one. It is emptied before the base class reacts, so
    // that any new measuring starts afresh.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            m_lines = {};
        QPushButton::changeEvent(event);
    }

private:
    // The label laid out for one width, kept: layouts ask for the same widths again and
    // again, and every paint needs the lines, while laying out the text is the costly part.
    struct Lines {
        QString label;  // the text they were made from
        // No layout asks for this width in normal use, so the first request fills the entry.
        int available = -1;
        QString text;
        int height = 0;
    };
    // Holds a single entry: a call with another width or label overwrites it, and the returned
    // reference then shows the new lines. Callers take the height or text out at once and do not
    // keep the reference.
    const Lines& linesFor(int available) const {
        if (m_lines.available != available || m_lines.label != text()) {
            const QString lines = wrapped(available);
            m_lines = {text(), available, lines, textHeight(lines)};
        }
        return m_lines;
    }
    // Mutable because the size hints and heightForWidth() are const yet fill it.
    mutable Lines m_lines;

    // Asks the style for the outer size around given contents, so padding and border from the
    // style sheet are counted without repeating their numbers here.
    QSize boxFor(const QSize& contents) const {
        QStyleOptionButton option;
        initStyleOption(&option);
        return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
    }
    // The rectangle is far larger than any label and no word-wrap flag is given, so only the line
    // breaks put in by wrapped() add height.
    int textHeight(const QString& lines) const {
        return fontMetrics()
            .boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignCenter, lines)
            .height();
    }
    // What the style adds around the label (padding, border).
    QSize overhead() const {
        // A probe of ordinary button size: with a tiny one, a minimum size imposed by the style
        // would be mistaken for padding.
        const QSize probe(200, 40);
        return boxFor(probe) - probe;
    }
    // The label broken at spaces into lines no wider than `available`.
    QString wrapped(int available) const {
        const QFontMetrics fm = fontMetrics();
        // A label that fits is returned untouched, including any double spaces. Once it has to
        // wrap, runs of spaces shrink to one.
        if (fm.horizontalAdvance(text()) <= available) return text();
        QStringList lines;
        QString line;
        for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // Greedy filling: if "Open the" fits and "Open the list" does not, the lines are "Open
            // the" and "list". The test for an empty line lets a word wider than the space stand
            // alone on its line, unbroken, and avoids an empty line before it.
            if (!line.isEmpty() && fm.horizontalAdvance(candidate) > available) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        if (!line.isEmpty()) lines << line;
        return lines.join(QLatin1Char('\n'));
    }
};

// Raised buttons repaint on every hover, press and focus change: their shadow is blurred
// once per outline, not on every paint.
void addElevation(QWidget* w) {
    // An effect can serve only one widget, so each gets its own, and the widget owns it. As
    // colour, radius and offset are the same for all, buttons with equal outlines can still share
    // one blurred shadow.
    auto* shadow = new CachedShadowEffect(w);
    QColor indigo(0x3F, 0x51, 0xB5);
    indigo.setAlpha(110);
    shadow->setColor(indigo);
    shadow->setBlurRadius(9);
    shadow->setOffset(0, 3);
    w->setGraphicsEffect(shadow);
}

}  // namespace

QString styleSheet() {
    const QString primary = hex(kPrimary);
    const QString container = hex(kPrimaryContainer);
    const QString danger = hex(kDanger);
    // The rgba(51, 102, 153, ...) tints are kPrimaryContainer, 0x336699, written out by hand, and
    // do not follow the constant. A focused chip's border grows from 1 to 2 px while its padding
    // shrinks from 4 x 12 to 3 x 11, so its size and text stay put.
    QString css = QStringLiteral(R"(
QWidget#TitleBar { background: %1; }
QLabel#TitleBarTitle { color: black; font-size: %5px; font-weight: 600; }
QLabel#TitleBarTitle[compact="true"] { font-size: %7px; }
QStackedWidget#PageContent, QScrollArea#PageScroll, QWidget#PageBody { background: %4; }
QFrame#Group { border: 2px solid %6; border-radius: 12px; background: transparent; }
QLabel[textStyle="large"] { color: black; font-size: %5px; }
QLabel#PageError { color: black; font-size: 20px; }
QLabel#EmptyText { color: black; font-size: 20px; }
QFrame#DatasetStaleBar { background: #FFF4CE; border-bottom: 1px solid #E6C35C; }
QLabel#DatasetStaleText { color: black; font-size: 16px; }
QFrame#MessageBarItem { background: #323232; border-radius: 4px; }
QLabel#MessageBar {
  background: #323232; color: white; font-size: 16px;
  padding: 14px 24px; border-radius: 4px;
}
QPushButton#MessageBarAction {
  background: transparent; color: #A0D8D2; font-size: 16px; font-weight: 600;
  border: 2px solid transparent; border-radius: 4px; padding: 8px 12px; margin-right: 8px;
}
QPushButton#MessageBarAction:focus { border-color: #A0D8D2; }
QFrame#Note { background: #ECEFF1; border: 1px solid #90A4AE; border-radius: 8px; }
QLabel#NoteHeading { color: black; font-size: 16px; font-weight: 600; }
QLabel#NoteText { color: black; font-size: 16px; }
QPushButton#NoteAction, QPushButton#NoteClose {
  background: transparent; color: #1F5F99; font-size: 16px; font-weight: 600;
  border: 2px solid transparent; border-radius: 4px; padding: 6px 10px;
}
QPushButton#NoteAction:focus, QPushButton#NoteClose:focus { border-color: #1F5F99; }
QPushButton[buttonKind] {
  color: black; font-size: %5px; font-weight: 600;
  border: 3px solid transparent; border-radius: 20px;
}
QPushButton[buttonKind]:focus { border-color: %2; }
QPushButton[buttonKind="raised"] { background: %1; padding: 13px 57px; }
QPushButton[buttonKind="raised"]:hover { background: #8CC7C0; }
QPushButton[buttonKind="raised"]:pressed { background: #6AA9A2; }
QPushButton[buttonKind="hub"] { background: %1; padding: 7px 17px; border-radius: 16px; }
QPushButton[buttonKind="hub"]:hover { background: #8CC7C0; }
QPushButton[buttonKind="hub"]:pressed { background: %2; }
QPushButton[buttonKind="danger"] { background: %3; padding: 13px 57px; }
QPushButton[buttonKind="danger"]:hover { background: #F6665B; }
QPushButton[buttonKind="danger"]:pressed { background: #D32F2F; }
QPushButton[buttonKind="text"] {
  background: transparent; color: %2; font-size: 16px; font-weight: 600;
  padding: 6px 14px; border-radius: 8px;
}
QPushButton[buttonKind="text"]:hover { background: rgba(51, 102, 153, 0.08); }
QPushButton[buttonKind="text"]:pressed { background: rgba(51, 102, 153, 0.18); }
QLabel#DialogTitle, QLabel[textStyle="dialogTitle"] {
  color: black; font-size: 22px; font-weight: 600;
}
QLabel[textStyle="sectionTitle"] { font-size: 18px; font-weight: bold; }
QLabel[textStyle="cardTitle"] { font-weight: bold; }
QLabel[textStyle="fieldLabel"] { font-weight: 600; }
QLabel#DialogText { color: black; font-size: 16px; }
QPushButton[buttonKind="dialogDanger"] {
  background: %3; font-size: 16px; padding: 6px 14px; border-radius: 8px;
}
QPushButton[buttonKind="dialogDanger"]:hover { background: #F6665B; }
QPushButton[buttonKind="dialogDanger"]:pressed { background: #D32F2F; }
QPushButton[buttonKind]:disabled { background: #D5DDDA; color: #6B6B6B; }
QToolButton[iconButton="true"] {
  color: black; background: transparent; border: 3px solid transparent;
  border-radius: 8px; padding: 2px;
}
QToolButton[iconButton="true"]:hover { background: rgba(0, 0, 0, 0.08); }
QToolButton[iconButton="true"]:pressed { background: rgba(0, 0, 0, 0.16); }
QToolButton[iconButton="true"]:focus { border-color: %2; }
QPushButton[chip="true"] {
  background: white; color: black; font-size: 14px; border: 1px solid #9E9E9E;
  border-radius: 14px; padding: 4px 12px;
}
QPushButton[chip="true"]:hover { background: #F2F2F2; }
QPushButton[chip="true"]:checked { background: %2; color: white; border-color: %2; }
QPushButton[chip="true"]:focus { border: 2px solid %2; padding: 3px 11px; }
)");
    // The padding above is the product's 60 x 16 (20 x 10 for hubs) less the 3 px focus
    // border that every button keeps so that focusing does not move its text.
    return css.arg(primary, container, danger, hex(kPageBackground))
        .arg(kLargeFontPx)
        .arg(hex(kGroupOutline))
        .arg(kCompactTitleFontPx);
}

// The order matters: the text family must be known before the base font is made, and Fusion must
// be the current style before its standard palette is taken as the starting point.
void install(QApplication& app) {
    const LoadedFonts& f = fonts();
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QFont base(f.text);
    // The size of text for which the sheet gives none, such as the cardTitle and fieldLabel
    // styles, which set only a weight.
    base.setPixelSize(15);
    app.setFont(base);

    QPalette pal = app.style()->standardPalette();
    const QColor black(Qt::black);
    // Without a colour group, setColor covers the active, inactive and disabled states alike.
    // Roles not set here keep Fusion's colours.
    pal.setColor(QPalette::Window, QColor(kPageBackground));
    pal.setColor(QPalette::WindowText, black);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::AlternateBase, QColor(kPageBackground));
    pal.setColor(QPalette::Text, black);
    pal.setColor(QPalette::Button, QColor(kPrimary));
    pal.setColor(QPalette::ButtonText, black);
    pal.setColor(QPalette::Highlight, QColor(kPrimaryContainer));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Link, QColor(kPrimaryContainer));
    pal.setColor(QPalette::ToolTipBase, QColor(0x32, 0x32, 0x32));
    pal.setColor(QPalette::ToolTipText, Qt::white);
    pal.setColor(QPalette::PlaceholderText, QColor(0x6B, 0x6B, 0x6B));
    app.setPalette(pal);

    app.setStyleSheet(styleSheet());
    const QString filterName = QStringLiteral("EnterPressesButtons");
    // A repeated call finds the earlier filter by its object name and adds no second one. The
    // application is the filter's parent and deletes it.
    if (!app.findChild<QObject*>(filterName, Qt::FindDirectChildrenOnly)) {
        auto* filter = new EnterPressesButtons(&app);
        filter->setObjectName(filterName);
        app.installEventFilter(filter);
    }
}

QFont iconFont(int pixelSize) {
    QFont font(fonts().icons);
    font.setPixelSize(pixelSize);
    // Keeps Qt from borrowing a glyph from another font when the icon font lacks it.
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

void preloadPictures(const QStringList& resourcePaths) {
    const std::shared_ptr<PreloadedPictures>& pictures = preloadedPictures();
    for (const QString& path : resourcePaths) {
        {
            // Testing and marking happen under one lock, so a path listed twice or requested again
            // is queued once. The inner block frees the lock before the task starts. A path that
            // failed earlier is in neither container, so a new call tries it again.
            QMutexLocker lock(&pictures->mutex);
            if (pictures->read.contains(path) || pictures->reading.contains(path)) continue;
            pictures->reading.insert(path);
        }
        QThreadPool::globalInstance()->start([pictures, path] {
            // Read as a QImage because a QPixmap belongs to the UI thread. The decoding runs
            // outside the lock, so makePicture() never waits for it.
            QImage image(path);
            // The form a pixmap keeps: the UI thread then takes it without a copy.
            if (!image.isNull()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
            // Both changes happen under one lock, so picturesPreloaded() cannot report completion
            // before the finished picture is in the store.
            QMutexLocker lock(&pictures->mutex);
            pictures->reading.remove(path);
            if (!image.isNull()) pictures->read.insert(path, std::move(image));
        });
    }
}

// Also true when nothing has been requested yet.
bool picturesPreloaded() {
    PreloadedPictures& pictures = *preloadedPictures();
    QMutexLocker lock(&pictures.mutex);
    return pictures.reading.isEmpty();
}

void preloadIconFonts() {
    // Constructing a QFont only describes it; asking for a metric makes Qt find and load the font
    // at that size.
    for (const int px : {kBackIconPx, kHomeIconPx}) (void)QFontMetrics(iconFont(px)).height();
}

// The kind reaches the style sheet as the buttonKind property. It is set before the button is
// first shown; changing it later would need the style to be polished again, as setTextRole() does.
QPushButton* makeButton(const QString& text, ButtonKind kind, QWidget* parent) {
    auto* button = new ThemedButton(text, parent);
    const char* name = "raised";
    switch (kind) {
        case ButtonKind::Raised:
            name = "raised";
            break;
        case ButtonKind::Hub:
            name = "hub";
            break;
        case ButtonKind::Danger:
            name = "danger";
            break;
        case ButtonKind::Text:
            name = "text";
            break;
        case ButtonKind::DialogDanger:
            name = "dialogDanger";
            break;
    }
    button->setProperty("buttonKind", QString::fromLatin1(name));
    // Kept apart from the label: code that later calls setText() must update this name too.
    button->setAccessibleName(text);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoDefault(true);  // Enter and Return press it, as Space does
    button->setCursor(Qt::PointingHandCursor);
    // A text button has a transparent background, so a shadow would follow its letters instead of
    // a button shape.
    if (kind != ButtonKind::Text) addElevation(button);
    return button;
}

QToolButton* makeIconButton(char16_t glyph, int pixelSize, const QString& accessibleName,
                            QWidget* parent) {
    auto* button = new IconButton(parent);
    button->setProperty("iconButton", true);
    // One UTF-16 unit, so only code points up to U+FFFF can be passed, which covers the constants
    // in theme::icons.
    button->setText(QString(QChar(glyph)));
    // The sheet's iconButton rules set no font, so the size given here holds.
    button->setFont(iconFont(pixelSize));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The object name is what gives the frame its border; renaming it leaves a plain frame.
QFrame* makeGroup(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("Group"));
    return frame;
}

QLabel* makePicture(const QString& resourcePath, QWidget* parent) {
    auto* label = new PictureLabel(parent);
    label->setObjectName(QStringLiteral("Picture"));
    QImage preloaded;
    {
        PreloadedPictures& pictures = *preloadedPictures();
        QMutexLocker lock(&pictures.mutex);
        // Gives a null image for an unknown path. Copying a QImage shares its pixels, so the lock
        // is held only briefly, and the entry stays for the next label that shows this picture.
        preloaded = pictures.read.value(resourcePath);
    }
    // One still being read is read here too: the screen does not wait for the pool.
    label->setPixmap(preloaded.isNull() ? QPixmap(resourcePath) : QPixmap::fromImage(preloaded));
    // Together with minimumSizeHint() this bounds the height to 96 to 260 px, while the Expanding
    // policy takes the full width of the column.
    label->setMaximumHeight(kPictureHeight);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

QLabel* makeLargeText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);  // texts may carry imported names: never markup
    label->setText(text);
    label->setProperty("textStyle", QStringLiteral("large"));
    // At 44 px a long text would otherwise force the column wide, as with the buttons.
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Unlike makeLargeText(), the label neither wraps nor lets its text be selected.
QLabel* makeText(const QString& text, TextRole role, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    setTextRole(label, role);
    return label;
}

// Writes the same textStyle property that makeLargeText() uses, so a new role replaces whichever
// style the label had, the large one included.
void setTextRole(QLabel* label, TextRole role) {
    const char* name = "fieldLabel";
    switch (role) {
        case TextRole::DialogTitle:
            name = "dialogTitle";
            break;
        case TextRole::SectionTitle:
            name = "sectionTitle";
            break;
        case TextRole::CardTitle:
            name = "cardTitle";
            break;
        case TextRole::FieldLabel:
            name = "fieldLabel";
            break;
    }
    // Changing a property does not make Qt match the sheet's selectors again; the unpolish and
    // polish below do that.
    label->setProperty("textStyle", QString::fromLatin1(name));
    // A label already shown takes its new type at once.
    label->style()->unpolish(label);
    label->style()->polish(label);
}

}  // namespace ui::theme
