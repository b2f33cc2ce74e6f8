#include "raw_data.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "app_store.h"
#include "file_exporter.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"

namespace rawdata {
namespace {
std::atomic<qint64> g_storedResponsesLimit{kMaxStoredResponses};
}
qint64 storedResponsesLimit() { return g_storedResponsesLimit; }
void setStoredResponsesLimit(qint64 limit) { g_storedResponsesLimit = limit; }
}  // namespace rawdata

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

// Between the job (UI thread) and the worker reading a file: how many pieces wait to be
// stored, and whether the reading should stop. The worker waits while too many pieces
// wait, so a file that reads faster than it stores cannot fill the memory.
struct ReadFlow {
    static constexpr int kMaxWaitingPieces = 3;
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool stop = false;

    // Worker side: false when the reading should stop instead.
    bool enter() {
        std::unique_lock lock(mutex);
        while (!stop && waiting >= kMaxWaitingPieces) {
            changed.wait_for(lock, std::chrono::milliseconds(100));
            // Nobody stores any more once the application is going away.
            if (QCoreApplication::closingDown()) stop = true;
        }
        if (stop) return false;
        ++waiting;
        return true;
    }
    void leave() {
        std::lock_guard lock(mutex);
        --waiting;
        changed.notify_all();
    }
    void halt() {
        std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    }
};

// One run of the import after the dialog, on the UI thread. Each file is read by a worker
// that hands over its checked records in pieces; every piece is stored with one store
// write as it arrives, so storing overlaps the reading of the rest of the file, and the
// event loop runs between pieces. Deletes itself after the closing message.
class ImportJob : public QObject {
public:
    ImportJob(QWidget* context, QList<ui::PickedFile> files, ImportProgressHandler onProgress)
        : m_context(context), m_files(std::move(files)), m_onProgress(std::move(onProgress)) {
        m_progress.fileCount = static_cast<int>(m_files.size());
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_flow) m_flow->halt();
        });
    }
    ~ImportJob() override {
        if (m_flow) m_flow->halt();
    }

    void start() { nextFile(); }

private:
    void nextFile() {
        if (m_fileIndex >= m_files.size() || m_aborted) {
            finish();
            return;
        }
        m_progress.fileIndex = static_cast<int>(m_fileIndex);
        m_progress.reading = true;
        report();
        // The job outlives the worker: it ends only after the last piece arrived, and the
        // last piece is the worker's last use of it.
        const ui::PickedFile file = m_files[m_fileIndex];
        m_files[m_fileIndex].content = QByteArray();
        auto flow = std::make_shared<ReadFlow>();
        m_flow = flow;
        QThreadPool::globalInstance()->start([this, file, flow] {
            QByteArray bytes = file.content;
            auto post = [this, flow](rawdata::FileChunk&& c) {
                if (c.last) {
                    // Always delivered: it is what ends the job's wait for this file.
                    std::lock_guard lock(flow->mutex);
                    ++flow->waiting;
                } else if (!flow->enter()) {
                    return false;
                }
                auto piece = std::make_shared<rawdata::FileChunk>(std::move(c));
                QMetaObject::invokeMethod(
                    this, [this, piece] { pieceArrived(*piece); }, Qt::QueuedConnection);
                return true;
            };
            if (!file.path.isEmpty()) {
                try {
                    bytes = rawdata::readImportFile(file.path);
                } catch (const std::exception& e) {
                    rawdata::FileChunk failed;
                    failed.error = errorText(e);
                    failed.last = true;
                    post(std::move(failed));
                    return;
                }
            }
            rawdata::processFileInChunks(bytes, rawdata::kBatchSize, post);
        });
    }

    void pieceArrived(rawdata::FileChunk& piece) {
        m_flow->leave();
        if (m_aborted) {
            if (piece.last) finish();
            return;
        }
        const QString& name = m_files[m_fileIndex].name;
        for (const rawdata::FailedRow& f : piece.failures) rowFailed(f);
        m_rowsFailed += static_cast<qint64>(piece.unlistedFailures);
        m_unlisted += static_cast<qint64>(piece.unlistedFailures);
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
        ++m_fileIndex;
        nextFile();
    }

    // One store write for the piece. A store that cannot take it (a full disk, a lost
    // file, a closed box) would refuse every later row as well: the import stops there,
    // and what was stored before stays.
    void storePiece(const rawdata::FileChunk& piece) {
        if (piece.records.empty()) return;
        try {
            store::Box& box = ensureSurveyBoxOpen();
            const qint64 room = rawdata::storedResponsesLimit() - static_cast<qint64>(box.length());
            const std::size_t count =
                std::min(piece.records.size(), static_cast<std::size_t>(std::max<qint64>(room, 0)));
            std::vector<store::Value> values;
            values.reserve(count);
            for (std::size_t i = 0; i < count; ++i) values.emplace_back(store::RecordPtr(piece.records[i]));
            if (!values.empty()) box.addAll(std::move(values));
            m_progress.rowsStored += static_cast<qint64>(count);
            if (count < piece.records.size())
                stop(QStringLiteral("The import stopped: Korvela holds at most %1 survey "
                                    "responses, and that limit has been reached.")
                         .arg(QLocale(QLocale::English).toString(rawdata::storedResponsesLimit())));
        } catch (const std::exception& e) {
            stop(QStringLiteral("Failed to import data: ") + errorText(e));
        }
    }

    // Ends the import after the pieces already on their way; what was stored stays.
    void stop(const QString& why) {
        message(why);
        m_aborted = true;
        if (m_flow) m_flow->halt();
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
        if (m_unlisted > 0)
            qDebug().noquote() << QStringLiteral("Import failed for %1 more rows, not listed: only "
                                                 "the first %2 failed rows of a file are kept.")
                                      .arg(m_unlisted)
                                      .arg(rawdata::kMaxListedFailures);
        const qint64 hidden = m_rowsFailed - m_rowBarsShown;
        if (hidden > 0)
            message(hidden == 1 ? QStringLiteral("1 more row failed to import.")
                                : QStringLiteral("%1 more rows failed to import.").arg(hidden));
        if (m_aborted) {
            message(QStringLiteral("Imported %1 before the import stopped; the rest was not imported.")
                        .arg(countText(m_progress.rowsStored, "row", "rows")));
        } else if (m_rowsFailed == 0 && m_filesFailed == 0) {
            message(QStringLiteral("Data imported successfully!"));
        } else {
            QStringList failed;
            if (m_rowsFailed) failed << countText(m_rowsFailed, "row", "rows");
            if (m_filesFailed) failed << countText(m_filesFailed, "file", "files");
            message(QStringLiteral("Imported %1; %2 failed.")
                        .arg(countText(m_progress.rowsStored, "row", "rows"),
                             failed.join(QStringLiteral(" and "))));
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
    std::shared_ptr<ReadFlow> m_flow;
    qsizetype m_fileIndex = 0;
    qint64 m_rowsFailed = 0;
    qint64 m_unlisted = 0;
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
