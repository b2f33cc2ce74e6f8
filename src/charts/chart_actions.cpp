/*
 * Adds the save and copy buttons to chart screens and carries out what they do. makeActions
 * connects both buttons to a function that describes the picture, and calls it on each click.
 * Saving renders the picture, encodes it as PNG in memory and passes the bytes on under a name
 * from fileBaseName; copying renders the same picture for the clipboard. Both end with a message
 * on the page.
 */
#include "charts/chart_actions.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <exception>
#include <stdexcept>

#include "operations/error_text.h"
#include "ui/chart_image.h"
#include "ui/file_dialogs.h"
#include "ui/page.h"
#include "ui/theme.h"

namespace chart_actions {
namespace {

// Counts UTF-16 units of the base name; the extension is not included.
constexpr int kMaxNameLength = 120;

// Twice the pixel density of the screen the page is on, so the picture stays sharp in a
// printed report.
QImage pictureImage(const ui::Page* page, const Picture& picture) {
    return ui::chartImage(picture.title, picture.subtitle, picture.charts,
                          2 * page->devicePixelRatioF(), picture.content,
                          ui::ChartImageNotes{picture.notes, picture.legend});
}

// Every outcome of the two buttons is reported here.
void report(ui::Page* page, const QString& text) { page->showMessage(text); }

void save(ui::Page* page, const Picture& picture) {
    const QString name = fileBaseName(picture);
    try {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Encoding goes into memory first, so a picture that fails to encode never reaches the
        // file saver. The exception takes the same path to the user as a failed write.
        if (!pictureImage(page, picture).save(&buffer, "PNG"))
            throw std::runtime_error("the picture could not be encoded");
        ui::fileSaver().save(name, bytes, QStringLiteral("png"), QStringLiteral("image/png"));
    } catch (const std::exception& e) {
        report(page, QStringLiteral("Could not save the chart: ") + ops::errorText(e));
        // Without this return the success message would follow the error.
        return;
    }
    report(page,
           QStringLiteral("Saved the chart as ") + name + QStringLiteral(".png in Downloads."));
}

void copy(ui::Page* page, const Picture& picture) {
    // Pasted into a document it is the picture; into a spreadsheet, the numbers.
    auto* data = new QMimeData;
    data->setImageData(pictureImage(page, picture));
    if (!picture.table.isEmpty()) data->setText(picture.table);
    // The clipboard takes ownership of the data object, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    report(page, QStringLiteral("Copied the chart to the clipboard."));
}

}  // namespace

QString dateRangeText(const QDate& first, const QDate& last) {
    if (!first.isValid()) return {};
    // A fixed locale keeps the month names English whatever language the system uses.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const auto day = [&](const QDate& d, bool withYear) {
        return QString::number(d.day()) + QLatin1Char(' ') +
               english.monthName(d.month(), QLocale::ShortFormat) +
               (withYear ? QLatin1Char(' ') + QString::number(d.year()) : QString());
    };
    // Without a valid end, or with both ends on one day, a single date is the whole text.
    if (!last.isValid() || first == last) return day(first, true);
    // The first date carries its year just when the years differ; otherwise the year at the end
    // serves for both.
    return day(first, first.year() != last.year()) + QStringLiteral(" to ") + day(last, true);
}

QString fileBaseName(const Picture& picture) {
    QStringList parts;
    for (const QString& part : {picture.title.simplified(), picture.subtitle.simplified()})
        if (!part.isEmpty()) parts << part;
    const QString name = parts.join(QStringLiteral(" - "));
    QString safe;
    for (const QChar c : name) {
        const bool forbidden = c.unicode() < 0x20 || c == u'/' || c == u'\\' || c == u':' ||
                               c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
                               c == u'|' || c.category() == QChar::Other_Control ||
                               c.category() == QChar::Other_Format;
        // Each forbidden character is replaced and not dropped, so "Sleep/Rest" becomes
        // "Sleep_Rest" and the words stay apart.
        safe += forbidden ? QChar(u'_') : c;
    }
    // The cut comes before the trimming below, because it can itself leave a space or dot at the
    // end.
    safe.truncate(kMaxNameLength);
    // No hidden file ("."), no name that ends in a dot or space (refused on Windows).
    while (!safe.isEmpty() && (safe.front() == u'.' || safe.front() == u' ')) safe.remove(0, 1);
    while (!safe.isEmpty() && (safe.back() == u'.' || safe.back() == u' ')) safe.chop(1);
    // A name made of nothing but dots and spaces is empty by now and needs this fallback.
    return safe.isEmpty() ? QStringLiteral("chart") : safe;
}

QWidget* makeActions(ui::Page* page, std::function<Picture()> picture) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* saveButton =
        ui::theme::makeButton(QStringLiteral("Save as PNG"), ui::theme::ButtonKind::Text);
    saveButton->setObjectName(QStringLiteral("SaveChart"));
    auto* copyButton = ui::theme::makeButton(QStringLiteral("Copy"), ui::theme::ButtonKind::Text);
    copyButton->setObjectName(QStringLiteral("CopyChart"));
    copyButton->setAccessibleName(QStringLiteral("Copy the chart"));
    layout->addWidget(saveButton);
    layout->addWidget(copyButton);
    // The page is the context object, so the handler cannot run after the page is gone. The
    // function is copied into the handler and may be called many times.
    QObject::connect(saveButton, &QPushButton::clicked, page,
                     [page, picture] { save(page, picture()); });
    QObject::connect(copyButton, &QPushButton::clicked, page,
                     [page, picture] { copy(page, picture()); });
    return row;
}

}  // namespace chart_actions
