/*
 * Puts the byte-order mark and the CSV text into one buffer, hands it to the installed file saver,
 * and words the success report from the path that comes back.
 */
#include "file_exporter.h"

#include <QByteArray>
#include <stdexcept>

#include "ui/file_dialogs.h"
#include "reporter.h"

QString FileExporter::saveCsv(std::string_view csvText, const QString& fileName) {
    // The text is UTF-8 already; it goes out byte for byte after the mark.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(kByteOrderMark.size() + csvText.size()));
    bytes.append(kByteOrderMark.data(), static_cast<qsizetype>(kByteOrderMark.size()));
    bytes.append(csvText.data(), static_cast<qsizetype>(csvText.size()));
    QString baseName = fileName;
    // The saver takes the extension as an argument of its own, so the name goes without it:
    // "marks.CSV" loses four characters and becomes "marks", while "marks.csv.csv" still keeps one
    // ".csv".
    if (baseName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) baseName.chop(4);
    return ui::fileSaver().save(baseName, bytes, QStringLiteral("csv"), QStringLiteral("text/csv"));
}

QString FileExporter::savedText(const QString& done, const QString& path) {
    return done + QLatin1Char('\n') + path;
}

void FileExporter::reportSaved(const QPointer<QWidget>& context, const QString& done,
                               const QString& path) {
    report(context, savedText(done, path),
           {QStringLiteral("Open folder"), [path] { ui::openContainingFolder(path); }});
}
