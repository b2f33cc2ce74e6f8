/*
 * Brings survey responses into the store from picked CSV files and writes the stored ones out as
 * one CSV file. For an import the files are picked first and then handed to a writer run, where
 * one ImportRun takes them in turn: each piece of parsed rows is stored, counted and reported, and
 * a closing message sums up. The stored total travels back through a shared atomic. An import that
 * never starts still calls its finish callback, with 0.
 */
#include "raw_data.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

#include "app_store.h"
#include "file_exporter.h"
#include "operation_runner.h"
#include "reporter.h"
#include "ui/file_dialogs.h"

namespace rawdata {
namespace {
// Atomic because the import reads both values on the runner's thread while a setter may be called
// from another. The limit is read again for every piece with rows, so a change takes hold in a
// running import; the batch size is read once per file.
std::atomic<qint64> g_storedResponsesLimit{kMaxStoredResponses};
std::atomic<int> g_importBatchSize{kBatchSize};
}  // namespace
qint64 storedResponsesLimit() { return g_storedResponsesLimit; }
void setStoredResponsesLimit(qint64 limit) { g_storedResponsesLimit = limit; }
int importBatchSize() { return g_importBatchSize; }
// At least 1: a negative number would turn into a huge one when importFile() casts it to size_t.
void setImportBatchSize(int records) { g_importBatchSize = std::max(records, 1); }
}  // namespace rawdata

store::Box& ensureSurveyBoxOpen() {
    return ensureBoxOpen(appStore(), boxes::kSurveyResponses, surveyResponseType());
}

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString countText(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One run of the import on the runner's thread: each file is read, parsed and checked
// in pieces, and every piece is stored with one store write (one batch) before the next
// is parsed. The texts of the import's messages are all composed here.
class ImportRun {
public:
    ImportRun(ops::Writer& writer, QList<ui::PickedFile> files)
        : m_writer(writer), m_files(std::move(files)) {}

    qint64 run() {
        try {
            // Opens the box before any file is read. If that fails, the run ends with this one
            // message and 0; finish() is skipped, so no summary follows.
            m_writer.commit([](store::Store&) { ensureSurveyBoxOpen(); });
        } catch (const std::exception& e) {
            message(QStringLiteral("Failed to import data: ") + errorText(e));
            return 0;
        }
        // Summed up front so that progress has a fixed end: picked content counts by its length, a
        // path by the file's size on disk.
        for (const ui::PickedFile& f : m_files)
            m_bytesTotal += f.path.isEmpty() ? f.content.size() : QFileInfo(f.path).size();
        report(0);
        for (qsizetype i = 0; i < m_files.size() && !m_aborted; ++i) importFile(i);
        finish();
        return m_rowsStored;
    }

private:
    void importFile(qsizetype index) {
        const ui::PickedFile file = m_files[index];
        m_files[index].content = QByteArray();
        m_name = file.name;
        QByteArray bytes = file.content;
        if (!file.path.isEmpty()) {
            try {
                bytes = rawdata::readImportFile(file.path);
            } catch (const std::exception& e) {
                fileFailed(errorText(e));
                return;
            }
        }
        rawdata::processFileInChunks(
            bytes, static_cast<std::size_t>(rawdata::importBatchSize()),
            [this](rawdata::FileChunk&& piece) {
                pieceRead(piece);
                return !m_aborted;
            });
        // Added only after the whole file, because report() adds the bytes read of the current
        // file itself; adding them per piece would count them twice.
        m_bytesDone += static_cast<qint64>(bytes.size());
    }

    // Failures come first, then the store write, then the progress, so the reported row count
    // includes this piece. Failures beyond the listed ones arrive only as a number and join the
    // failed total without a text. After a stop the rest is skipped, since stop() has already
    // given the reason.
    void pieceRead(const rawdata::FileChunk& piece) {
        for (const rawdata::FailedRow& f : piece.failures) rowFailed(f);
        m_rowsFailed += static_cast<qint64>(piece.unlistedFailures);
        m_unlisted += static_cast<qint64>(piece.unlistedFailures);
        storePiece(piece);
        if (m_aborted) return;
        report(static_cast<qint64>(piece.bytesRead));
        if (piece.empty) message(QStringLiteral("CSV file is empty: ") + m_name);
        if (!piece.error.isEmpty()) fileFailed(piece.error);
    }

    void fileFailed(const QString& error) {
        ++m_filesFailed;
        message(QStringLiteral("Error processing file \"") + m_name + QStringLiteral("\": ") + error);
    }

    // One store write for the piece. A store that cannot take it (a full disk, a lost
    // file, a closed box) would refuse every later row as well: the import stops there,
    // and what was stored before stays.
    void storePiece(const rawdata::FileChunk& piece) {
        // A piece without valid rows writes nothing but still passes a checkpoint, so a long
        // stretch of bad rows does not run without one.
        if (piece.records.empty()) {
            m_writer.checkpoint();
            return;
        }
        try {
            std::size_t count = 0;
            m_writer.commit([&](store::Store&) {
                store::Box& box = ensureSurveyBoxOpen();
                // With a limit of 100, 95 stored and a piece of 8, room is 5: the first 5 rows are
                // stored and the import stops. A piece that fits exactly stops nothing; the next
                // one with rows then finds room 0. A limit lowered below the stored count makes
                // room negative, and max() keeps the cast from turning that into a huge number.
                const qint64 room = rawdata::storedResponsesLimit() - static_cast<qint64>(box.length());
                count = std::min(piece.records.size(),
                                 static_cast<std::size_t>(std::max<qint64>(room, 0)));
                std::vector<store::Value> values;
                values.reserve(count);
                for (std::size_t i = 0; i < count; ++i)
                    values.emplace_back(store::RecordPtr(piece.records[i]));
                if (!values.empty()) box.addAll(std::move(values));
            });
            // Counted only once the commit has returned, so a write that throws adds nothing to
            // the total.
            m_rowsStored += static_cast<qint64>(count);
            if (count < piece.records.size())
                stop(QStringLiteral("The import stopped: Korvela holds at most %1 survey "
                                    "responses, and that limit has been reached.")
                         .arg(QLocale(QLocale::English).toString(rawdata::storedResponsesLimit())));
        } catch (const std::exception& e) {
            stop(QStringLiteral("Failed to import data: ") + errorText(e));
        }
    }

    // Ends the import after this piece; what was stored stays.
    void stop(const QString& why) {
        message(why);
        m_aborted = true;
    }

    // Each listed failure goes to the log, but only the first kShownRowFailures of the whole run,
    // not of each file, become messages; finish() announces the remainder as one number.
    void rowFailed(const rawdata::FailedRow& f) {
        ++m_rowsFailed;
        qDebug().noquote() << QStringLiteral("Import failed for row (len=%1): %2\nError: %3")
                                  .arg(f.fieldCount)
                                  .arg(f.text, f.error);
        if (m_rowBarsShown < rawdata::kShownRowFailures) {
            ++m_rowBarsShown;
            message(QStringLiteral("Failed to import data for row: ") + f.text);
        }
    }

    void finish() {
        // A clear confirmed after the last piece still wins over the closing message.
        m_writer.checkpoint();
        if (m_unlisted > 0)
            qDebug().noquote() << QStringLiteral("Import failed for %1 more rows, not listed: only "
                                                 "the first %2 failed rows of a file are kept.")
                                      .arg(m_unlisted)
                                      .arg(rawdata::kMaxListedFailures);
        // Covers both the listed rows past the message limit and the unlisted ones: 12 failed and
        // 5 shown leave "7 more rows failed to import."
        const qint64 hidden = m_rowsFailed - m_rowBarsShown;
        if (hidden > 0)
            message(hidden == 1 ? QStringLiteral("1 more row failed to import.")
                                : QStringLiteral("%1 more rows failed to import.").arg(hidden));
        if (m_aborted) {
            message(QStringLiteral("Imported %1 before the import stopped; the rest was not imported.")
                        .arg(countText(m_rowsStored, "row", "rows")));
        } else if (m_rowsFailed == 0 && m_filesFailed == 0) {
            message(QStringLiteral("Data imported successfully!"));
        } else {
            // A zero part is left out: 40 rows stored with 2 bad rows and 1 bad file read
            // "Imported 40 rows; 2 rows and 1 file failed."
            QStringList failed;
            if (m_rowsFailed) failed << countText(m_rowsFailed, "row", "rows");
            if (m_filesFailed) failed << countText(m_filesFailed, "file", "files");
            message(QStringLiteral("Imported %1; %2 failed.")
                        .arg(countText(m_rowsStored, "row", "rows"),
                             failed.join(QStringLiteral(" and "))));
        }
    }

    void message(const QString& text) { m_writer.message(text); }

    // Bytes read of the files' total; the rows stored so far as the detail.
    void report(qint64 bytesReadOfFile) {
        m_writer.progress(m_bytesDone + bytesReadOfFile, m_bytesTotal,
                          QStringLiteral("%L1 rows stored").arg(m_rowsStored));
    }

    ops::Writer& m_writer;
    QList<ui::PickedFile> m_files;
    QString m_name;  // of the file being imported
    qint64 m_bytesTotal = 0;
    qint64 m_bytesDone = 0;  // of the files before this one
    qint64 m_rowsStored = 0;
    qint64 m_rowsFailed = 0;
    qint64 m_unlisted = 0;
    qint64 m_filesFailed = 0;
    qint64 m_rowBarsShown = 0;
    bool m_aborted = false;
};

}  // namespace

void importData(QWidget* context, ImportFinished onFinished) {
    // The widget may be destroyed while the file dialog is open; QPointer then becomes null
    // instead of dangling.
    QPointer<QWidget> screen(context);
    std::optional<QList<ui::PickedFile>> files;
    try {
        files = ui::filePicker().pickFiles(context, QStringLiteral("csv"));
    } catch (const std::exception& e) {
        report(screen, QStringLiteral("Failed to import data: ") + errorText(e));
        if (onFinished) onFinished(0);
        return;
    }
    if (!files) {
        report(screen, QStringLiteral("No files selected."));
        if (onFinished) onFinished(0);
        return;
    }
    // Shared by the two callbacks below: the run writes the count on its thread, the finish
    // callback reads it. It stays 0 until run() returns.
    auto stored = std::make_shared<std::atomic<qint64>>(0);
    ops::runner().startWriter(
        ops::Kind::Import, screen.data(),
        [files = std::move(*files), stored](ops::Writer& w) {
            *stored = ImportRun(w, files).run();
        },
        [onFinished = std::move(onFinished), stored](ops::Outcome) {
            if (onFinished) onFinished(*stored);
        });
}

void exportRawData(QWidget* context, std::function<void()> onFinished) {
    QPointer<QWidget> screen(context);
    // The text is built off the UI thread from the committed rows; the file is saved on
    // the UI thread, like every export, even when the screen has been left meanwhile.
    ops::runner().read<std::string>(
        &ops::runner(), boxes::kSurveyResponses, surveyResponseType(),
        [](const std::vector<store::Value>& values) { return rawdata::rawDataCsv(values); },
        [screen, onFinished](std::string text) {
            // A failed save is reported like a failed read, and onFinished is called in both
            // cases, so the caller hears of the end either way.
            try {
                FileExporter::saveCsv(text, QStringLiteral("raw_data.csv"));
                report(screen, QStringLiteral("Raw data exported successfully!"));
            } catch (const std::exception& e) {
                report(screen, QStringLiteral("Failed to export data: ") + errorText(e));
            }
            if (onFinished) onFinished();
        },
        [screen, onFinished](const QString& error) {
            report(screen, QStringLiteral("Failed to export data: ") + error);
            if (onFinished) onFinished();
        },
        QStringLiteral("Exporting raw data\u2026"), ops::BoxOpening::OpenIfClosed);
}
