#include "datasets/import_summary.h"

#include <QLocale>

namespace {

QString number(qint64 n) { return QLocale(QLocale::English).toString(n); }

QString count(qint64 n, const char* one, const char* many) {
    return number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

const char* kSkippedWhy = " (fewer than 11 fields or no response time)";

QString fileSummary(const FileImportCounts& f) {
    if (f.empty) return QStringLiteral("CSV file is empty: ") + f.name;
    QStringList parts;
    parts << number(f.imported) + QStringLiteral(" imported");
    if (f.alreadyStored) parts << number(f.alreadyStored) + QStringLiteral(" already stored");
    if (f.failed) parts << number(f.failed) + QStringLiteral(" failed");
    if (f.skipped)
        parts << number(f.skipped) + QStringLiteral(" skipped") + QLatin1String(kSkippedWhy);
    const QString counts =
        f.dataRows() == f.imported
            ? QStringLiteral("%1 imported").arg(count(f.dataRows(), "row", "rows"))
            : QStringLiteral("%1: %2").arg(count(f.dataRows(), "row", "rows"),
                                           parts.join(QStringLiteral(", ")));
    if (f.stopped)
        return QStringLiteral("%1: the import stopped in this file, after %2.").arg(f.name, counts);
    if (!f.error.isEmpty()) {
        QString text =
            QStringLiteral("Error processing file \"") + f.name + QStringLiteral("\": ") + f.error;
        // What went in before the error; a file none of whose rows could be used says so
        // in its error already.
        if (f.imported + f.alreadyStored > 0)
            text += QStringLiteral(" Before that: ") + counts + QLatin1Char('.');
        return text;
    }
    if (f.dataRows() == 0)
        return f.name + QStringLiteral(" holds only a header row: nothing to import.");
    return f.name + QStringLiteral(": ") + counts + QLatin1Char('.');
}

}  // namespace

QString rowCount(qint64 n) { return count(n, "row", "rows"); }

ImportMessages importMessages(const std::vector<FileImportCounts>& files, bool stopped) {
    FileImportCounts total;
    qint64 filesFailed = 0;
    qint64 filesWithoutRows = 0;
    for (const FileImportCounts& f : files) {
        total.imported += f.imported;
        total.alreadyStored += f.alreadyStored;
        total.failed += f.failed;
        total.skipped += f.skipped;
        if (!f.error.isEmpty()) ++filesFailed;
        if (!f.stopped && (f.empty || f.noDataRows())) ++filesWithoutRows;
    }
    ImportMessages out;
    // A file without data rows says so, but does not by itself turn the closing line into
    // a sum-up: nothing was lost.
    const bool clean = !stopped && total.alreadyStored == 0 && total.failed == 0 &&
                       total.skipped == 0 && filesFailed == 0;
    if (clean) {
        for (const FileImportCounts& f : files)
            if (f.noDataRows()) out.fileSummaries << fileSummary(f);
        out.closing = QStringLiteral("Data imported successfully!");
        return out;
    }
    for (const FileImportCounts& f : files) out.fileSummaries << fileSummary(f);
    const QString imported = count(total.imported, "new row", "new rows");
    if (stopped) {
        out.closing =
            QStringLiteral("Imported %1 before the import stopped; the rest was not imported.")
                .arg(imported);
        return out;
    }
    QStringList parts{QStringLiteral("Imported ") + imported};
    if (total.alreadyStored)
        parts << count(total.alreadyStored, "row was", "rows were") +
                     QStringLiteral(" already stored");
    if (total.failed) parts << count(total.failed, "row", "rows") + QStringLiteral(" failed");
    if (total.skipped)
        parts << count(total.skipped, "row was", "rows were") + QStringLiteral(" skipped") +
                     QLatin1String(kSkippedWhy);
    if (filesFailed) parts << count(filesFailed, "file", "files") + QStringLiteral(" failed");
    if (filesWithoutRows)
        parts << count(filesWithoutRows, "file", "files") + QStringLiteral(" held no data rows");
    out.closing = parts.join(QStringLiteral("; ")) + QLatin1Char('.');
    return out;
}
