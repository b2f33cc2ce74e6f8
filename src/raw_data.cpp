#include "raw_data.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFutureWatcher>
#include <QPointer>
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
    store::Store& s = appStore();
    if (!s.isBoxOpen(boxes::kSurveyResponses))
        return s.openBox(boxes::kSurveyResponses, surveyResponseType());
    return s.box(boxes::kSurveyResponses, surveyResponseType());
}

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString countText(qint64 n, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

// One run of the import after the dialog: a chain of steps on the UI thread, each file's
// reading on a worker thread. Deletes itself at the end.
class ImportJob : public QObject {
public:
    ImportJob(QWidget* context, QList<ui::PickedFile> files, ImportProgressHandler onProgress)
        : m_context(context), m_files(std::move(files)), m_onProgress(std::move(onProgress)) {
        m_progress.fileCount = static_cast<int>(m_files.size());
        connect(&m_watcher, &QFutureWatcher<rawdata::FileResult>::finished, this,
                &ImportJob::fileRead);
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
        // The bytes are shared with the worker (implicitly shared, never changed).
        const QByteArray bytes = m_files[m_fileIndex].content;
        m_watcher.setFuture(QtConcurrent::run(&rawdata::processFileBytes, bytes));
    }

    void fileRead() {
        m_result = m_watcher.result();
        m_progress.reading = false;
        const QString& name = m_files[m_fileIndex].name;
        if (m_result.empty) {
            message(QStringLiteral("CSV file is empty: ") + name);
            fileDone();
            return;
        }
        if (!m_result.error.isEmpty()) {
            ++m_filesFailed;
            message(QStringLiteral("Error processing file \"") + name + QStringLiteral("\": ") +
                    m_result.error);
            fileDone();
            return;
        }
        for (const rawdata::FailedRow& f : m_result.failures) rowFailed(f);
        m_next = 0;
        storeBatch();
    }

    // Stores the next batch with one store write, then yields to the event loop.
    void storeBatch() {
        const std::size_t total = m_result.records.size();
        if (m_next >= total) {
            fileDone();
            return;
        }
        const std::size_t end = std::min(total, m_next + rawdata::kBatchSize);
        std::vector<store::Value> values;
        values.reserve(end - m_next);
        for (std::size_t i = m_next; i < end; ++i)
            values.emplace_back(store::RecordPtr(m_result.records[i]));
        try {
            store::Box& box = ensureSurveyBoxOpen();
            try {
                box.addAll(std::move(values));
                m_progress.rowsStored += static_cast<qint64>(end - m_next);
            } catch (const std::exception&) {
                // The batch was undone: store its records one by one, so that only the
                // rows the store refuses fail.
                storeOneByOne(box, m_next, end);
            }
        } catch (const std::exception& e) {
            // The box itself is gone: nothing more can be stored.
            message(QStringLiteral("Failed to import data: ") + errorText(e));
            m_aborted = true;
            finish();
            return;
        }
        m_next = end;
        report();
        QTimer::singleShot(0, this, [this] { storeBatch(); });
    }

    void storeOneByOne(store::Box& box, std::size_t begin, std::size_t end) {
        std::vector<std::pair<std::size_t, QString>> refused;
        for (std::size_t i = begin; i < end; ++i) {
            try {
                box.add(store::RecordPtr(m_result.records[i]));
                ++m_progress.rowsStored;
            } catch (const std::exception& e) {
                refused.emplace_back(i, errorText(e));
            }
        }
        if (refused.empty()) return;
        std::vector<std::uint32_t> rows;
        for (const auto& [i, error] : refused) rows.push_back(m_result.recordRows[i]);
        std::vector<rawdata::FailedRow> failed = rawdata::rowsAt(m_files[m_fileIndex].content, rows);
        for (std::size_t k = 0; k < refused.size(); ++k) {
            failed[k].error = refused[k].second;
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

    void fileDone() {
        m_result = {};
        m_files[m_fileIndex].content = QByteArray();  // the bytes are no longer needed
        ++m_fileIndex;
        nextFile();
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
    QFutureWatcher<rawdata::FileResult> m_watcher;
    ImportProgress m_progress;
    qsizetype m_fileIndex = 0;
    rawdata::FileResult m_result;
    std::size_t m_next = 0;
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
