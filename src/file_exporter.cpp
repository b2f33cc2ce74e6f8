#include "file_exporter.h"

#include <QByteArray>
#include <stdexcept>

#include "ui/file_dialogs.h"

void FileExporter::saveCsv(std::string_view csvText, const QString& fileName) {
    // The text is UTF-8 already; it goes out byte for byte, without a byte-order mark.
    const QByteArray bytes(csvText.data(), static_cast<qsizetype>(csvText.size()));
    QString baseName = fileName;
    if (baseName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) baseName.chop(4);
    ui::fileSaver().save(baseName, bytes, QStringLiteral("csv"), QStringLiteral("text/csv"));
}
