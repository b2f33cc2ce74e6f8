/*
 * Installs the theme on the application once for the whole group, then builds widgets through its
 * factories and measures what comes out: fonts, colours, size hints, key handling and painted
 * pixels. Widgets that are never shown are polished by hand first, because style sheet fonts and
 * padding reach a widget only when it is polished. Layout, key and preloading checks wait for a
 * condition instead of assuming that the result is there at once.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui_test_support.h"

namespace {

namespace theme = ui::theme;

class ThemeTest : public ::testing::Test {
protected:
    // Fonts, palette and style sheet belong to the application, so one install serves the whole
    // group and the tests must not alter them. Only the style sheet is cleared at the end.
    static void SetUpTestSuite() {
        theme::install(*qApp);
        theme::install(*qApp);  // harmless twice
    }
    static void TearDownTestSuite() { qApp->setStyleSheet(QString()); }
};

TEST_F(ThemeTest, BundledFontsAreUsed) {
    // QFontInfo describes the font really in use, not the one asked for, so a bundled font that
    // failed to load would show up as a substitute family.
    EXPECT_EQ(QFontInfo(qApp->font()).family(), "Roboto");
    EXPECT_EQ(QFontInfo(theme::iconFont(24)).family(), "Material Icons");
    EXPECT_EQ(QFontInfo(theme::iconFont(50)).pixelSize(), 50);
}

TEST_F(ThemeTest, PaletteCarriesTheProductColours) {
    const QPalette pal = qApp->palette();
    EXPECT_EQ(pal.color(QPalette::Window).rgba(), theme::kPageBackground);
    EXPECT_EQ(pal.color(QPalette::Button).rgba(), theme::kPrimary);
    EXPECT_EQ(pal.color(QPalette::ButtonText), QColor(Qt::black));
}

TEST_F(ThemeTest, ButtonKindsGetTheirSizesAndShadows) {
    struct Case {
        theme::ButtonKind kind;
        int pixelSize;
        bool shadow;
    };
    for (const Case& c : {Case{theme::ButtonKind::Raised, theme::kLargeFontPx, true},
                          Case{theme::ButtonKind::Hub, theme::kLargeFontPx, true},
                          Case{theme::ButtonKind::Danger, theme::kLargeFontPx, true},
                          Case{theme::ButtonKind::Text, 16, false}}) {
        // Made without a parent, so the smart pointer is the owner.
        std::unique_ptr<QPushButton> b(theme::makeButton("Clear All Data", c.kind));
        b->ensurePolished();
        EXPECT_EQ(b->accessibleName(), "Clear All Data");
        EXPECT_EQ(QFontInfo(b->font()).pixelSize(), c.pixelSize);
        EXPECT_GE(b->font().weight(), QFont::DemiBold);
        // The cast also accepts classes derived from Qt's drop shadow, so the check does not
        // depend on which one the theme uses.
        EXPECT_EQ(qobject_cast<QGraphicsDropShadowEffect*>(b->graphicsEffect()) != nullptr,
                  c.shadow);
        EXPECT_TRUE(b->focusPolicy() & Qt::TabFocus);
    }
    // The raised padding (60 x 16) shows in the size: text plus at least 120 across.
    std::unique_ptr<QPushButton> raised(theme::makeButton("Data Management"));
    raised->ensurePolished();
    const QFontMetrics fm(raised->font());
    // The padding counts on both sides: 2 x 60 = 120 across here, and 2 x 16 = 32 in height below.
    EXPECT_GE(raised->sizeHint().width(), fm.horizontalAdvance("Data Management") + 120);
    EXPECT_GE(raised->sizeHint().height(), fm.height() + 32);
}

TEST_F(ThemeTest, TextRolesGetTheirSizesAndStayPlainText) {
    struct Case {
        theme::TextRole role;
        int pixelSize;
        QFont::Weight weight;
    };
    const int base = QFontInfo(qApp->font()).pixelSize();
    for (const Case& c : {Case{theme::TextRole::DialogTitle, 22, QFont::DemiBold},
                          Case{theme::TextRole::SectionTitle, 18, QFont::Bold},
                          Case{theme::TextRole::CardTitle, base, QFont::Bold},
                          Case{theme::TextRole::FieldLabel, base, QFont::DemiBold}}) {
        // The tags are there on purpose: the label must treat them as plain characters, not as
        // bold markup.
        std::unique_ptr<QLabel> label(theme::makeText("<b>Sort</b>: ", c.role));
        label->ensurePolished();
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), c.pixelSize);
        EXPECT_EQ(label->font().weight(), c.weight);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        // A label given the role later takes the same type.
        QLabel plain("Sort: ");
        // Polished before it gets its role, so setTextRole has to restyle a label whose style was
        // already settled.
        plain.ensurePolished();
        theme::setTextRole(&plain, c.role);
        EXPECT_EQ(QFontInfo(plain.font()).pixelSize(), c.pixelSize);
        EXPECT_EQ(plain.font().weight(), c.weight);
    }
}

TEST_F(ThemeTest, LongLabelsWrapInANarrowColumnAndAmpersandsStayText) {
    std::unique_ptr<QPushButton> b(theme::makeButton("Create Aggregated Data (by year & sex)"));
    b->ensurePolished();
    EXPECT_EQ(b->text(), "Create Aggregated Data (by year & sex)");
    EXPECT_TRUE(b->shortcut().isEmpty());  // no Alt+Space mnemonic from "& "
    const QSize wide = b->sizeHint();
    const QSize narrowest = b->minimumSizeHint();
    EXPECT_LT(narrowest.width(), wide.width() / 2);
    EXPECT_TRUE(b->hasHeightForWidth());
    // At its preferred width the label takes one line, which makes this height the base for the
    // checks below.
    EXPECT_EQ(b->heightForWidth(wide.width()), wide.height());
    const int lineHeight = QFontMetrics(b->font()).height();
    // Half the width forces at least one more line. The narrowest width needs at least three more,
    // so four lines in all.
    EXPECT_GE(b->heightForWidth(wide.width() / 2), wide.height() + lineHeight);
    EXPECT_GE(b->heightForWidth(narrowest.width()), wide.height() + 3 * lineHeight);
    // The lines kept for a width follow the label.
    const int narrowHeight = b->heightForWidth(narrowest.width());
    b->setText("Go");
    // A height remembered from the long label would be too large here. Setting the long label
    // again must bring its former height back.
    EXPECT_EQ(b->heightForWidth(narrowest.width()), wide.height());
    b->setText("Create Aggregated Data (by year & sex)");
    EXPECT_EQ(b->heightForWidth(narrowest.width()), narrowHeight);

    // Drawn narrow, the label still reaches the last word instead of being cut.
    b->resize(narrowest.width(), b->heightForWidth(narrowest.width()));
    const QImage img = b->grab().toImage();
    int darkRows = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) < 60) {
                // Counts a row once, at its first dark pixel, however much ink it holds.
                ++darkRows;
                break;
            }
    // Expects four lines with ink on about half the rows of each: with a line height of 20 that is
    // at least 40 dark rows, more than a single line could give.
    EXPECT_GE(darkRows, 4 * lineHeight / 2);  // ink on several lines
}

TEST_F(ThemeTest, EnterAndSpacePressFocusedButtons) {
    QWidget window;
    QPushButton* push = theme::makeButton("Go", theme::ButtonKind::Raised, &window);
    QToolButton* icon =
        theme::makeIconButton(theme::icons::kHome, theme::kHomeIconPx, "Home", &window);
    QPushButton* plain = new QPushButton("Plain", &window);  // made without the factory
    // Moved apart so that the three buttons, which have no layout, do not all lie at the window's
    // origin.
    icon->move(0, 100);
    plain->move(0, 200);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(icon->accessibleName(), "Home");
    EXPECT_EQ(icon->text(), QString(QChar(theme::icons::kHome)));

    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{push, icon, plain}) {
        QSignalSpy clicks(b, &QAbstractButton::clicked);
        b->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            // The spy keeps counting over all three keys, so each key is judged by the rise it
            // causes: after Return the count is 1, and Enter must make it exactly 2.
            const int before = clicks.count();
            QTest::keyClick(b, key);
            EXPECT_TRUE(waitFor([&] { return clicks.count() == before + 1; }))
                << b->accessibleName().toStdString() << " key " << key;
        }
    }
}

// Full width, kPictureHeight high where there is room; on a short screen it gives way
// before the controls above it do.
TEST_F(ThemeTest, PictureFillsTheWidthAndGivesWayOnAShortScreen) {
    std::unique_ptr<QLabel> owned(theme::makePicture(":/fonts/none.png"));
    EXPECT_EQ(owned->maximumHeight(), theme::kPictureHeight);
    EXPECT_LE(owned->minimumSizeHint().width(), 1);  // never widens the window
    EXPECT_EQ(owned->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    auto* button = new QPushButton(QStringLiteral("Import Raw Data"));
    layout->addWidget(button);
    QLabel* picture = theme::makePicture(":/fonts/none.png");
    layout->addWidget(picture);
    layout->addStretch(1);
    // A picture value of 0 is not an expected height: it selects the short-screen branch, where
    // the picture must shrink but not below its own minimum.
    const struct {
        int height;
        int picture;
    } cases[] = {{900, theme::kPictureHeight}, {300, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        page.resize(600, c.height);
        page.show();
        ASSERT_TRUE(waitFor([&] { return page.height() == c.height; }));
        // Applies any pending layout now, so the heights read below belong to the new page size.
        layout->activate();
        if (c.picture > 0) {
            EXPECT_EQ(picture->height(), c.picture);
        } else {
            EXPECT_LT(picture->height(), theme::kPictureHeight);
            EXPECT_GE(picture->height(), picture->minimumSizeHint().height());
            EXPECT_GE(button->height(), button->sizeHint().height());  // the button keeps its size
            EXPECT_LE(picture->geometry().bottom(), page.height());
        }
    }
}

TEST_F(ThemeTest, PreloadedPicturesShowWithoutReadingTheFileAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Half-transparent, as the product's pictures are at their edges: a slip in the form the
    // preloaded pixels are kept in shows in their colour.
    const QColor translucent(200, 40, 40, 128);
    QImage drawn(40, 20, QImage::Format_ARGB32);
    drawn.fill(translucent);
    const QString preloaded = dir.filePath("preloaded.png");
    const QString notPreloaded = dir.filePath("not_preloaded.png");
    const QString missing = dir.filePath("missing.png");
    ASSERT_TRUE(drawn.save(preloaded));
    ASSERT_TRUE(drawn.save(notPreloaded));

    // The missing file is in the list so that one unreadable picture is shown not to hold up the
    // end of preloading.
    theme::preloadPictures({preloaded, missing});
    theme::preloadPictures({preloaded});  // asked again while being read
    ASSERT_TRUE(waitFor([] { return theme::picturesPreloaded(); }));
    // The screen that shows the preloaded picture no longer reads its file.
    ASSERT_TRUE(QFile::remove(preloaded));

    struct Case {
        QString path;
        bool shows;
    };
    // The three cases are a picture whose file is gone and can come only from the preloaded
    // pixels, one read from disk when asked for, and one found nowhere, which must give an empty
    // pixmap.
    for (const Case& c : {Case{preloaded, true}, Case{notPreloaded, true}, Case{missing, false}}) {
        std::unique_ptr<QLabel> picture(theme::makePicture(c.path));
        const QPixmap pixmap = picture->pixmap();
        ASSERT_EQ(!pixmap.isNull(), c.shows) << c.path.toStdString();
        if (!c.shows) continue;
        EXPECT_EQ(pixmap.size(), drawn.size());
        const QColor shown = pixmap.toImage().pixelColor(5, 5);
        // Storing colour multiplied by alpha costs some precision: 200 at alpha 128 becomes about
        // 100 and comes back as 199, hence the margin of 2. Alpha itself is not scaled and must
        // match exactly.
        EXPECT_NEAR(shown.red(), translucent.red(), 2) << c.path.toStdString();
        EXPECT_NEAR(shown.green(), translucent.green(), 2);
        EXPECT_EQ(shown.alpha(), translucent.alpha());
    }
}

}  // namespace
