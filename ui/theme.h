#pragma once
// The look: colours, sizes and fonts turned into one palette and one style sheet.
// Screens build their controls with these factories and never set colours or fonts.

#include <QChar>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QApplication;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace ui::theme {

inline constexpr QRgb kPrimary = 0xFF7FBDB6;
inline constexpr QRgb kSecondary = 0xFFE9BFA7;
inline constexpr QRgb kPrimaryContainer = 0xFF336699;
inline constexpr QRgb kPageBackground = 0xFFEAF5F0;
inline constexpr QRgb kGroupOutline = 0xFF2196F3;  // blue outline of framed groups
inline constexpr QRgb kDanger = 0xFFF44336;        // red of destructive buttons
inline constexpr int kLargeFontPx = 44;            // titles, buttons and hub texts
inline constexpr int kCompactTitleFontPx = 30;     // a title whose second part is very long
inline constexpr int kHomeIconPx = 50;
inline constexpr int kBackIconPx = 36;
inline constexpr int kPictureHeight = 260;

// Material Design icon font code points.
namespace icons {
inline constexpr char16_t kArrowBack = 0xE5C4;
inline constexpr char16_t kHome = 0xE88A;
inline constexpr char16_t kChevronRight = 0xE5CC;
}  // namespace icons

// Loads Roboto and the icon font from the resources, sets the palette, the default font
// and the style sheet. Call once after creating the application object.
void install(QApplication& app);

QFont iconFont(int pixelSize);
// Loads the icon font at the sizes of the icons every screen after the first shows (its
// back arrow, its home button). Its first use reads the font, which takes some
// milliseconds: done while the window is idle, opening the next screen does not wait for it.
void preloadIconFonts();

enum class ButtonKind {
    Raised,        // the application's default raised button (padding 60 x 16)
    Hub,           // the compact hub button (padding 20 x 10, primary container when pressed)
    Danger,        // red background, black text (destructive actions)
    Text,          // plain text button (dialog actions)
    DialogDanger,  // red background, black text, dialog-sized (a destructive dialog action)
};
QPushButton* makeButton(const QString& text, ButtonKind kind = ButtonKind::Raised,
                        QWidget* parent = nullptr);
// An icon-font button; the accessible name carries its meaning ("Home", "Back").
QToolButton* makeIconButton(char16_t glyph, int pixelSize, const QString& accessibleName,
                            QWidget* parent = nullptr);
// A framed group with the blue outline; lay the controls out inside it.
QFrame* makeGroup(QWidget* parent = nullptr);
// A resource picture as wide as its column, kPictureHeight high where there is room, less
// on a short screen. One preloadPictures has read is taken from there; any other is read here.
QLabel* makePicture(const QString& resourcePath, QWidget* parent = nullptr);
// Starts reading these pictures on a pool thread, so that the screens showing them later do
// not wait for it: reading a large picture takes longer than a frame. Call on the UI thread;
// a picture that cannot be read is left out (makePicture then reads it as before).
void preloadPictures(const QStringList& resourcePaths);
// Whether every picture preloadPictures was given has been read (or found unreadable).
bool picturesPreloaded();
// A text in the large style (44 px) used by hub screens.
QLabel* makeLargeText(const QString& text, QWidget* parent = nullptr);

// Type roles of plain labels; the style sheet gives each its size and weight.
enum class TextRole {
    DialogTitle,   // the heading line of a dialog: 22 px, semi-bold
    SectionTitle,  // the heading of a part of a screen: 18 px, bold
    CardTitle,     // the title inside a card: the base size, bold
    FieldLabel,    // the label before a control ("Sort: "): the base size, semi-bold
};
// A plain-text label in that role.
QLabel* makeText(const QString& text, TextRole role, QWidget* parent = nullptr);
// Gives an existing label that role.
void setTextRole(QLabel* label, TextRole role);

// The application's one style sheet (install() applies it; exposed for tests).
QString styleSheet();

}  // namespace ui::theme
