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
#include "dataset_state.h"
#include "file_exporter.h"
#include "import_details.h"
#include "import_summary.h"
#include "response_fingerprints.h"
#include "ui/file_dialogs.h"
#include "ui/message_bar.h"

namespace rawdata {
namespace {
std::atomic<qint64> g_storedResponsesLimit{kMaxStoredResponses};
std::atomic<bool> g_skipDuplicates{true};
}
qint64 storedResponsesLimit() { return g_storedResponsesLimit; }
void setStoredResponsesLimit(qint64 limit) { g_storedResponsesLimit = limit; }
bool skipsDuplicates() { return g_skipDuplicates; }
void setSkipDuplicates(bool skip) { g_skipDuplicates = skip; }
}  // namespace rawdata

void showSnackBar(QWidget* context, const QString& message) {
    if (context) ui::showMessage(context, message);
}

store::Box& ensureSurveyBoxOpen() {
    return ensureBoxOpen(appStore(), boxes::kSurveyResponses, surveyResponseType());
}

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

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
        m_rowBarTag = QStringLiteral("import-rows-%1").arg(reinterpret_cast<quintptr>(this));
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_flow) m_flow->halt();
        });
    }
    ~ImportJob() override {
        if (m_flow) m_flow->halt();
    }

    // The fingerprints of what is stored come first: built once, off the UI thread.
    void start() {
        m_progress.reading = true;
        report();
        if (!rawdata::skipsDuplicates()) {
            nextFile();
            return;
        }
        StoredFingerprints::instance().whenReady(
            this, [this] { nextFile(); },
            [this](const QString& error) {
                stop(QStringLiteral("Failed to import data: ") + error);
                finish();
            });
    }

private:
    void nextFile() {
        if (m_fileIndex >= m_files.size() || m_aborted) {
            finish();
            return;
        }
        m_progress.fileIndex = static_cast<int>(m_fileIndex);
        m_progress.reading = true;
        m_counts.push_back({});
        m_counts.back().name = m_files[m_fileIndex].name;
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
        FileImportCounts& counts = m_counts.back();
        for (const rawdata::FailedRow& f : piece.failures) rowFailed(f);
        counts.failed += static_cast<qint64>(piece.failures.size() + piece.unlistedFailures);
        counts.skipped += static_cast<qint64>(piece.skipped);
        if (piece.unlistedFailures > 0) {
            m_unlisted += static_cast<qint64>(piece.unlistedFailures);
            m_unlistedOfFile += static_cast<qint64>(piece.unlistedFailures);
        }
        storePiece(piece);
        if (m_aborted) {
            if (piece.last) finish();
            return;
        }
        counts.empty = counts.empty || piece.empty;
        if (!piece.error.isEmpty()) counts.error = piece.error;
        if (piece.last && m_unlistedOfFile > 0) {
            m_details << QStringLiteral("\"%1\": %2 more failed rows are not listed: only the first %3 of a file are kept.")
                             .arg(counts.name, QLocale(QLocale::English).toString(m_unlistedOfFile),
                                  QLocale(QLocale::English).toString(qint64(rawdata::kMaxListedFailures)));
            m_unlistedOfFile = 0;
        }
        if (!piece.last) {
            report();
            return;
        }
        m_progress.reading = false;
        ++m_fileIndex;
        nextFile();
    }

    // One store write for the piece's new records: a record equal to a stored one (or to
    // one earlier in this import) is counted, not stored. A store that cannot take the
    // write (a full disk, a lost file, a closed box) would refuse every later row as well:
    // the import stops there, and what was stored before stays.
    void storePiece(const rawdata::FileChunk& piece) {
        if (piece.records.empty()) return;
        FileImportCounts& counts = m_counts.back();
        StoredFingerprints& fingerprints = StoredFingerprints::instance();
        const bool skipDuplicates = rawdata::skipsDuplicates();
        try {
            store::Box& box = ensureSurveyBoxOpen();
            const qint64 room = std::max<qint64>(
                rawdata::storedResponsesLimit() - static_cast<qint64>(box.length()), 0);
            ResponseFingerprints* known = skipDuplicates ? &fingerprints.current(box) : nullptr;
            std::vector<store::Value> values;
            values.reserve(piece.records.size());
            bool full = false;
            for (std::size_t i = 0; i < piece.records.size(); ++i) {
                const SurveyResponsePtr& r = piece.records[i];
                if (known && known->contains(*r, piece.hashes[i])) {
                    ++counts.alreadyStored;
                    continue;
                }
                if (static_cast<qint64>(values.size()) >= room) {
                    full = true;
                    break;
                }
                // Known from here on, so that a repeat later in the piece is caught; undone
                // below when the write fails.
                if (known) known->insert(r, piece.hashes[i]);
                values.emplace_back(store::RecordPtr(r));
            }
            const qint64 added = static_cast<qint64>(values.size());
            if (!values.empty()) {
                DatasetState::instance().rawDataChanging();
                try {
                    box.addAll(std::move(values));
                } catch (...) {
                    fingerprints.invalidate();
                    throw;
                }
                if (known) fingerprints.stored(box);
            }
            counts.imported += added;
            m_progress.rowsStored += added;
            if (full)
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
        if (!m_counts.empty()) m_counts.back().stopped = true;
        m_aborted = true;
        if (m_flow) m_flow->halt();
    }

    void rowFailed(const rawdata::FailedRow& f) {
        const QString& file = m_counts.back().name;
        m_details << QStringLiteral("\"%1\", row %2: %3\n%4").arg(file).arg(f.row).arg(f.error, f.text);
        qDebug().noquote() << QStringLiteral("Import failed for row (len=%1): %2\nError: %3")
                                  .arg(f.fieldCount)
                                  .arg(f.text, f.error);
        if (m_rowBarsShown < rawdata::kShownRowFailures) {
            ++m_rowBarsShown;
            // Withdrawn when the import ends: the summary does not wait behind them.
            ui::showMessage(m_context.data(),
                            QStringLiteral("Failed to import data for row %1 of \"%2\": %3")
                                .arg(f.row)
                                .arg(file, f.text),
                            {}, m_rowBarTag);
        }
    }

    void finish() {
        if (m_unlisted > 0)
            qDebug().noquote() << QStringLiteral("Import failed for %1 more rows, not listed: only "
                                                 "the first %2 failed rows of a file are kept.")
                                      .arg(m_unlisted)
                                      .arg(rawdata::kMaxListedFailures);
        ui::withdrawMessages(m_context.data(), m_rowBarTag);
        const ImportMessages texts = importMessages(m_counts, m_aborted);
        for (const QString& summary : texts.fileSummaries) message(summary);
        ui::MessageAction details;
        if (!m_details.isEmpty()) {
            details.label = QStringLiteral("Details");
            details.run = [context = m_context, lines = m_details] {
                showImportDetails(context.data(), lines);
            };
        }
        if (m_context) ui::showMessage(m_context.data(), texts.closing, details);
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
    std::vector<FileImportCounts> m_counts;  // one per file begun
    QStringList m_details;                   // the failed rows, for the closing "Details"
    QString m_rowBarTag;
    qint64 m_unlisted = 0;
    qint64 m_unlistedOfFile = 0;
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
                         QString path;
                         try {
                             path = FileExporter::saveCsv(built.text, QStringLiteral("raw_data.csv"));
                         } catch (const std::exception& e) {
                             fail(errorText(e));
                             return;
                         }
                         if (screen)
                             FileExporter::showSaved(
                                 screen.data(), QStringLiteral("Raw data exported successfully!"), path);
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
