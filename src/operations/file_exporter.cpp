/*
 * Sends CSV text, after the byte-order mark, through the installed file saver and flushes the
 * folder before the path is handed on. saveAndReport settles the place on the calling thread,
 * writes on the pool, and comes back to the UI thread to report and to run the caller's follow-up.
 * When the saver has no separate write step, the same happens at once through saveCsv.
 * prepareCsvWrite returns the writing function instead and leaves the choice of thread to its
 * caller.
 */
#include "operations/file_exporter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <stdexcept>
#include <utility>

#include "operations/durable_files.h"
#include "operations/error_text.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "ui/file_dialogs.h"

namespace {

// The file's bytes: the text is UTF-8 already; it goes out byte for byte after the mark.
QByteArray withMark(std::string_view csvText) {
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(FileExporter::kByteOrderMark.size() + csvText.size()));
    bytes.append(FileExporter::kByteOrderMark.data(),
                 static_cast<qsizetype>(FileExporter::kByteOrderMark.size()));
    bytes.append(csvText.data(), static_cast<qsizetype>(csvText.size()));
    return bytes;
}

// The name without a trailing ".csv" in any letter case.
QString baseNameOf(const QString& fileName) {
    QString baseName = fileName;
    if (baseName.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) baseName.chop(4);
    return baseName;
}

const QString kCsv = QStringLiteral("csv");
const QString kCsvType = QStringLiteral("text/csv");

// The saved file took its name by a rename: the folder's entry is flushed too before the
// export is reported, or a power cut could leave the old file or none under the name.
QString flushedFolder(QString path) {
    flushFolderOf(path);
    return path;
}

}  // namespace

QString FileExporter::saveCsv(std::string_view csvText, const QString& fileName) {
    return flushedFolder(
        ui::fileSaver().save(baseNameOf(fileName), withMark(csvText), kCsv, kCsvType));
}

void FileExporter::saveAndReport(const QPointer<QWidget>& context, std::string csvText,
                                 const QString& fileName, const QString& done,
                                 const QString& failed, std::function<void()> onFinished) {
    // The one ending of all the paths below, where an empty error stands for success. It captures
    // copies because it outlives this call: it travels to the pool and from there to the UI
    // thread.
    auto finish = [context, done, failed, onFinished](const QString& path, const QString& error) {
        if (error.isEmpty())
            reportSaved(context, done, path);
        else
            reportFailure(context, failed + error);
        if (onFinished) onFinished();
    };
    ui::FileSaver::Write write;
    try {
        write = ui::fileSaver().prepareWrite(baseNameOf(fileName), kCsv, kCsvType);
        if (!write) {
            // The save then runs right here and blocks until the file is written. What saveCsv
            // throws reaches the same catch as an error of prepareWrite.
            finish(saveCsv(csvText, fileName), {});
            return;
        }
    } catch (const std::exception& e) {
        finish({}, ops::errorText(e));
        return;
    }
    ops::runOnPool([write = std::move(write), text = std::move(csvText), finish] {
        QString path;
        QString error;
        try {
            path = flushedFolder(write(withMark(text)));
        } catch (const std::exception& e) {
            // The error travels on as text, because an exception on the pool's thread would not
            // reach the UI thread.
            error = ops::errorText(e);
        }
        // Queued on the application object and not on the context widget, so `finish` and the
        // caller's follow-up still run when that screen has been closed meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [finish, path, error] { finish(path, error); },
            Qt::QueuedConnection);
    });
}

std::function<QString(const FileExporter::CsvPieces& pieces)> FileExporter::prepareCsvWrite(
    const QString& fileName) {
    ui::FileSaver::WritePieces write =
        ui::fileSaver().prepareWritePieces(baseNameOf(fileName), kCsv, kCsvType);
    // Wrapping an empty function would give the caller one that looks usable and throws when
    // called.
    if (!write) return {};
    return [write = std::move(write)](const CsvPieces& pieces) {
        // `pieces` is captured by reference, which holds because the saver calls back while
        // write() is still running.
        return flushedFolder(write([&pieces](const ui::FileSaver::Put& put) {
            put(kByteOrderMark);
            pieces(put);
        }));
    };
}

QString FileExporter::savedText(const QString& done, const QString& path) {
    return done + QLatin1Char('\n') + path;
}

void FileExporter::reportSaved(const QPointer<QWidget>& context, const QString& done,
                               const QString& path) {
    report(context, savedText(done, path),
           {QStringLiteral("Open folder"), [path] { ui::openContainingFolder(path); }});
}
