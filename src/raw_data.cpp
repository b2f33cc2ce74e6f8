#include "raw_data.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <exception>
#include <memory>

#include "app_store.h"
#include "file_exporter.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"

void showSnackBar(QWidget* context, const QString& message) {
    if (context) ui::showMessage(context, message);
}

store::Box& ensureSurveyBoxOpen() {
    return ensureBoxOpen(appStore(), boxes::kSurveyResponses, surveyResponseType());
}

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString countText(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One run of the import after the dialog, on the UI thread. Each file is read by a worker
// that hands over its checked records in pieces; every piece is stored with one store
// write as it arrives, so storing overlaps the reading of the rest of the file, and the
// event loop runs between pieces. Deletes itself after the closing message.
class ImportJob : public QObject {
public:
    ImportJob(QWidget* context, QList<ui::PickedFile> files, ImportProgressHandler onProgress)
        : m_context(context), m_files(std::move(files)), m_onProgress(std::move(onProgress)) {
        m_progress.fileCount = static_cast<int>(m_files.size());
    }

    void start() { nextFile(); }

private:
    void nextFile() {
        if (m_fileIndex >= m_files.size()) {
            finish();
            return;
        }
        m_progress.fileIndex = static_cast<int>(m_fileIndex);
        m_progress.reading = true;
        report();
        // The bytes are shared with the worker (implicitly shared, never changed). The job
        // outlives the worker: it ends only after the last piece arrived.
        const QByteArray bytes = m_files[m_fileIndex].content;
        QThreadPool::globalInstance()->start([this, bytes] {
            rawdata::processFileInChunks(bytes, rawdata::kBatchSize, [this](rawdata::FileChunk&& c) {
                auto piece = std::make_shared<rawdata::FileChunk>(std::move(c));
                QMetaObject::invokeMethod(
                    this, [this, piece] { pieceArrived(*piece); }, Qt::QueuedConnection);
            });
        });
    }

    void pieceArrived(rawdata::FileChunk& piece) {
        if (m_aborted) {
            if (piece.last) finish();
            return;
        }
        const QString& name = m_files[m_fileIndex].name;
        for (const rawdata::FailedRow& f : piece.failures) rowFailed(f);
        storePiece(piece);
        if (m_aborted) {
            if (piece.last) finish();
            return;
        }
        if (piece.empty) message(QStringLiteral("CSV file is empty: ") + name);
        if (!piece.error.isEmpty()) {
            ++m_filesFailed;
            message(QStringLiteral("Error processing file \"") + name + QStringLiteral("\": ") +
                    piece.error);
        }
        if (!piece.last) {
            report();
            return;
        }
        m_progress.reading = false;
        m_files[m_fileIndex].content = QByteArray();  // the bytes are no longer needed
        ++m_fileIndex;
        nextFile();
    }

    // One store write for the piece; when the store refuses it (the write is undone), the
    // records go one by one so that only the rows the store refuses fail.
    void storePiece(const rawdata::FileChunk& piece) {
        if (piece.records.empty()) return;
        std::vector<store::Value> values;
        values.reserve(piece.records.size());
        for (const SurveyResponsePtr& r : piece.records) values.emplace_back(store::RecordPtr(r));
        try {
            store::Box& box = ensureSurveyBoxOpen();
            try {
                box.addAll(std::move(values));
                m_progress.rowsStored += static_cast<qint64>(piece.records.size());
            } catch (const std::exception&) {
                storeOneByOne(box, piece);
            }
        } catch (const std::exception& e) {
            // The box itself cannot be had: nothing more can be stored.
            message(QStringLiteral("Failed to import data: ") + errorText(e));
            m_aborted = true;
        }
    }

    void storeOneByOne(store::Box& box, const rawdata::FileChunk& piece) {
        std::vector<std::uint32_t> rows;
        QStringList errors;
        for (std::size_t i = 0; i < piece.records.size(); ++i) {
            try {
                box.add(store::RecordPtr(piece.records[i]));
                ++m_progress.rowsStored;
            } catch (const std::exception& e) {
                rows.push_back(piece.recordRows[i]);
                errors << errorText(e);
            }
        }
        if (rows.empty()) return;
        std::vector<rawdata::FailedRow> failed = rawdata::rowsAt(m_files[m_fileIndex].content, rows);
        for (std::size_t k = 0; k < failed.size(); ++k) {
            failed[k].error = errors[static_cast<qsizetype>(k)];
            rowFailed(failed[k]);
        }
    }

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
        const qint64 hidden = m_rowsFailed - m_rowBarsShown;
        if (hidden > 0)
            message(hidden == 1 ? QStringLiteral("1 more row failed to import.")
                                : QStringLiteral("%1 more rows failed to import.").arg(hidden));
        if (!m_aborted) {
            if (m_rowsFailed == 0 && m_filesFailed == 0) {
                message(QStringLiteral("Data imported successfully!"));
            } else {
                QStringList failed;
                if (m_rowsFailed) failed << countText(m_rowsFailed, "row", "rows");
                if (m_filesFailed) failed << countText(m_filesFailed, "file", "files");
                message(QStringLiteral("Imported %1; %2 failed.")
                            .arg(countText(m_progress.rowsStored, "row", "rows"),
                                 failed.join(QStringLiteral(" and "))));
            }
        }
        m_progress.finished = true;
        m_progress.reading = false;
        report();
        deleteLater();
    }

    void message(const QString& text) { showSnackBar(m_context.data(), text); }

    void report() {
        if (m_onProgress) m_onProgress(m_progress);
    }

    QPointer<QWidget> m_context;
    QList<ui::PickedFile> m_files;
    ImportProgressHandler m_onProgress;
    ImportProgress m_progress;
    qsizetype m_fileIndex = 0;
    qint64 m_rowsFailed = 0;
    qint64 m_filesFailed = 0;
    qint64 m_rowBarsShown = 0;
    bool m_aborted = false;
};

}  // namespace

void importData(QWidget* context, ImportProgressHandler onProgress) {
    QPointer<QWidget> screen(context);
    std::optional<QList<ui::PickedFile>> files;
    try {
        files = ui::filePicker().pickFiles(context, QStringLiteral("csv"));
        if (!files) {
            showSnackBar(screen.data(), QStringLiteral("No files selected."));
            if (onProgress) onProgress(ImportProgress{0, 0, false, 0, true});
            return;
        }
        ensureSurveyBoxOpen();
    } catch (const std::exception& e) {
        showSnackBar(screen.data(), QStringLiteral("Failed to import data: ") + errorText(e));
        if (onProgress) onProgress(ImportProgress{0, 0, false, 0, true});
        return;
    }
    auto* job = new ImportJob(screen.data(), std::move(*files), std::move(onProgress));
    job->start();
}

void exportRawData(QWidget* context, std::function<void()> onFinished) {
    QPointer<QWidget> screen(context);
    auto fail = [screen, onFinished](const QString& error) {
        showSnackBar(screen.data(), QStringLiteral("Failed to export data: ") + error);
        if (onFinished) onFinished();
    };
    std::vector<store::Value> snapshot;
    try {
        // Values are shared immutable records: the snapshot is a vector of pointers.
        snapshot = ensureSurveyBoxOpen().values();
    } catch (const std::exception& e) {
        fail(errorText(e));
        return;
    }
    struct Built {
        std::string text;
        QString error;
    };
    auto* watcher = new QFutureWatcher<Built>(qApp);
    QObject::connect(watcher, &QFutureWatcher<Built>::finished, watcher,
                     [watcher, screen, onFinished, fail] {
                         const Built built = watcher->result();
                         watcher->deleteLater();
                         if (!built.error.isEmpty()) {
                             fail(built.error);
                             return;
                         }
                         try {
                             FileExporter::saveCsv(built.text, QStringLiteral("raw_data.csv"));
                         } catch (const std::exception& e) {
                             fail(errorText(e));
                             return;
                         }
                         showSnackBar(screen.data(),
                                      QStringLiteral("Raw data exported successfully!"));
                         if (onFinished) onFinished();
                     });
    watcher->setFuture(QtConcurrent::run([values = std::move(snapshot)]() {
        Built b;
        try {
            b.text = rawdata::rawDataCsv(values);
        } catch (const std::exception& e) {
            b.error = errorText(e);
        }
        return b;
    }));
}
