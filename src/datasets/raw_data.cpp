#include "datasets/raw_data.h"

#include <QDebug>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "datasets/dataset_state.h"
#include "datasets/import_history.h"
#include "datasets/import_pipeline.h"
#include "datasets/import_summary.h"
#include "datasets/response_fingerprints.h"
#include "operations/app_store.h"
#include "operations/error_text.h"
#include "operations/file_exporter.h"
#include "operations/operation_runner.h"
#include "operations/reporter.h"
#include "ui/file_dialogs.h"
#include "ui/list_dialog.h"

namespace rawdata {
namespace {
std::atomic<qint64> g_storedResponsesLimit{kMaxStoredResponses};
std::atomic<int> g_importBatchSize{kBatchSize};
std::atomic<bool> g_skipDuplicates{true};
std::mutex g_hookMutex;
std::function<void()> g_beforeStore;
void beforeStore() {
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_beforeStore;
    }
    if (hook) hook();
}
}  // namespace
void setBeforeStoreHook(std::function<void()> hook) {
    std::lock_guard lock(g_hookMutex);
    g_beforeStore = std::move(hook);
}
bool skipsDuplicates() { return g_skipDuplicates; }
void setSkipDuplicates(bool skip) { g_skipDuplicates = skip; }
qint64 storedResponsesLimit() { return g_storedResponsesLimit; }
void setStoredResponsesLimit(qint64 limit) { g_storedResponsesLimit = limit; }
int importBatchSize() { return g_importBatchSize; }
void setImportBatchSize(int records) { g_importBatchSize = std::max(records, 1); }
}  // namespace rawdata

store::Box& ensureSurveyBoxOpen() {
    return ensureBoxOpen(appStore(), boxes::kSurveyResponses, surveyResponseType());
}

namespace {

// Forgets the stored rows' set unless keep() was called: a store write that ends early.
class ForgetUnlessKept {
public:
    explicit ForgetUnlessKept(StoredFingerprints& set) : m_set(set) {}
    ForgetUnlessKept(const ForgetUnlessKept&) = delete;
    ForgetUnlessKept& operator=(const ForgetUnlessKept&) = delete;
    ~ForgetUnlessKept() {
        if (!m_kept) m_set.invalidate();
    }
    void keep() { m_kept = true; }

private:
    StoredFingerprints& m_set;
    bool m_kept = false;
};

// Hands the pieces of one file from the thread that parses it to the thread that stores
// them. Few pieces wait (kDepth), so parsing runs ahead of storing by little memory.
class PieceQueue {
public:
    static constexpr std::size_t kDepth = 2;
    // While the storing side is busy with other work (the stored rows' set), more pieces
    // may wait: the parser goes on meanwhile. Their parts take about 60 bytes a row.
    static constexpr std::size_t kDepthWhileBusy = 64;

    explicit PieceQueue(std::size_t depth) : m_depth(depth) {}
    void setDepth(std::size_t depth) {
        std::lock_guard lock(m_mutex);
        m_depth = depth;
        m_notFull.notify_one();
    }

    // The parser's side: false once the storing side has stopped taking pieces.
    bool push(rawdata::FileChunk&& piece) {
        std::unique_lock lock(m_mutex);
        m_notFull.wait(lock, [&] { return m_closed || m_pieces.size() < m_depth; });
        if (m_closed) return false;
        m_pieces.push_back(std::move(piece));
        m_notEmpty.notify_one();
        return true;
    }
    // The parser is done: nothing more will be pushed.
    void finish() {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_notEmpty.notify_one();
    }
    // The storing side: the next piece, or nothing once the parser has finished.
    std::optional<rawdata::FileChunk> pop() {
        std::unique_lock lock(m_mutex);
        m_notEmpty.wait(lock, [&] { return m_finished || !m_pieces.empty(); });
        if (m_pieces.empty()) return std::nullopt;
        rawdata::FileChunk piece = std::move(m_pieces.front());
        m_pieces.pop_front();
        m_notFull.notify_one();
        return piece;
    }
    // The storing side stops: the parser's next push fails, and what waits is dropped.
    void close() {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_pieces.clear();
        m_notFull.notify_one();
    }

private:
    std::size_t m_depth;
    std::mutex m_mutex;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<rawdata::FileChunk> m_pieces;
    bool m_finished = false;
    bool m_closed = false;
};

// Parses one file on a thread of its own into a PieceQueue: read from disk piece by piece
// when it has a path, else its bytes. However the storing side leaves (done, stopped by a
// clear, failed), the parser is stopped and joined.
class FileParser {
public:
    explicit FileParser(ui::PickedFile file, std::size_t depth = PieceQueue::kDepth)
        : m_pieces(depth), m_thread([this, file = std::move(file)] {
              ops::runInBackground();
              const auto records = static_cast<std::size_t>(rawdata::importBatchSize());
              auto push = [this](rawdata::FileChunk&& piece) {
                  return m_pieces.push(std::move(piece));
              };
              // The storing thread makes the records, which evens out the two threads' work.
              constexpr auto made = rawdata::RecordsMade::ByConsumer;
              if (file.path.isEmpty())
                  rawdata::processFileInChunks(file.content, records, push, made);
              else
                  rawdata::processFileInChunks(file.path, records, push, made);
              m_pieces.finish();
          }) {}
    ~FileParser() {
        m_pieces.close();
        m_thread.join();
    }
    FileParser(const FileParser&) = delete;
    FileParser& operator=(const FileParser&) = delete;

    std::optional<rawdata::FileChunk> next() { return m_pieces.pop(); }
    // How many pieces may wait for the storing side from now on.
    void setDepth(std::size_t depth) { m_pieces.setDepth(depth); }

private:
    PieceQueue m_pieces;  // declared first: the thread uses it from its start
    std::thread m_thread;
};

// One run of the import on the runner's thread: each file is read, parsed and checked
// in pieces, and every piece is stored with one store write (one batch) before the next
// is parsed. Rows equal to stored ones are counted, not stored. The texts of the import's
// messages are all composed here (the closing ones through importMessages).
class ImportRun {
public:
    ImportRun(ops::Writer& writer, QList<ui::PickedFile> files)
        : m_writer(writer), m_files(std::move(files)) {
        // Each file is let go once read; the note at the end still names them all.
        for (const ui::PickedFile& f : m_files) m_names << f.name;
        m_rowBarTag = QStringLiteral("import-rows-%1").arg(reinterpret_cast<quintptr>(this));
    }

    qint64 run() {
        // The first file's parser, when it starts before its turn.
        std::unique_ptr<FileParser> first;
        try {
            const bool skipDuplicates = rawdata::skipsDuplicates();
            bool known = true;
            m_writer.commit([&](store::Store&) {
                store::Box& box = ensureSurveyBoxOpen();
                if (skipDuplicates) known = StoredFingerprints::instance().matches(box);
            });
            if (!known) {
                // The fingerprints of what is stored come first, built once. The first file
                // is parsed meanwhile, its pieces waiting until they can be checked.
                if (!m_files.empty())
                    first =
                        std::make_unique<FileParser>(m_files.front(), PieceQueue::kDepthWhileBusy);
                m_writer.progress(0, 0, QStringLiteral("Checking the stored rows\u2026"));
                StoredFingerprints::instance().build(m_writer);
                if (first) first->setDepth(PieceQueue::kDepth);
            }
        } catch (const std::exception& e) {
            message(QStringLiteral("Failed to import data: ") + ops::errorText(e));
            return 0;
        }
        for (const ui::PickedFile& f : m_files)
            m_bytesTotal += f.path.isEmpty() ? f.content.size() : QFileInfo(f.path).size();
        report(0);
        for (qsizetype i = 0; i < m_files.size() && !m_aborted; ++i)
            importFile(i, i == 0 ? std::move(first) : nullptr);
        finish();
        return m_rowsStored;
    }

private:
    // Imports the file at `index`, through `parser` when one already parses it.
    void importFile(qsizetype index, std::unique_ptr<FileParser> parser) {
        ui::PickedFile file = std::move(m_files[index]);
        m_files[index] = {};
        m_counts.push_back({});
        m_counts.back().name = file.name;
        m_unlistedOfFile = 0;
        const qint64 fileBytes =
            file.path.isEmpty() ? file.content.size() : QFileInfo(file.path).size();
        // What the file may add to the fingerprints and the box's index, so that they grow
        // once for it: rows of exported files take about 90 bytes, and no box holds more
        // than the limit.
        const auto rowsExpected = static_cast<std::size_t>(
            std::max<qint64>(0, std::min(fileBytes / 80, rawdata::storedResponsesLimit())));
        {
            // This thread stores a piece while the next one is parsed.
            if (!parser) parser = std::make_unique<FileParser>(std::move(file));
            makeRoom(rowsExpected);
            while (!m_aborted) {
                std::optional<rawdata::FileChunk> piece = parser->next();
                if (!piece) break;
                pieceRead(*piece);
                if (piece->last) break;
            }
            parser.reset();  // stopped, if need be, and joined
        }
        m_bytesDone += fileBytes;
        if (m_unlistedOfFile > 0) {
            const QLocale english(QLocale::English);
            m_details << QStringLiteral(
                             "\"%1\": %2 more failed rows are not listed: only the first %3 of a "
                             "file are kept.")
                             .arg(m_counts.back().name, english.toString(m_unlistedOfFile),
                                  english.toString(qint64(rawdata::kMaxListedFailures)));
        }
    }

    // Room in the fingerprints and the box's index for the rows the file may add, so that
    // they grow once for it; made while the parser first reads the file through, when this
    // thread has nothing else to do. Only for an empty box, which grows from nothing: one
    // that holds rows grows by doubling as rows are added, at about the cost of making room
    // once, and not at all when the file's rows are stored already (an export imported
    // again), where the room made would only be copied into and left unused. A failure here
    // is left to the first store write to meet and report.
    void makeRoom(std::size_t rows) {
        const bool skipDuplicates = rawdata::skipsDuplicates();
        try {
            m_writer.withStore([&](store::Store&) {
                store::Box& box = ensureSurveyBoxOpen();
                if (!box.isEmpty()) return;
                if (skipDuplicates) StoredFingerprints::instance().current(box).reserve(rows);
                box.reserve(rows);
            });
        } catch (const std::exception&) {
        }
    }

    void pieceRead(rawdata::FileChunk& piece) {
        FileImportCounts& counts = m_counts.back();
        for (const rawdata::FailedRow& f : piece.failures) rowFailed(f);
        for (std::size_t k = 0; k < rawdata::kRowFailureKinds; ++k)
            addUnlistedFailures(m_failureGroups, counts.name, static_cast<rawdata::RowFailure>(k),
                                static_cast<qint64>(piece.unlistedByKind[k]));
        counts.failed += static_cast<qint64>(piece.failures.size() + piece.unlistedFailures);
        counts.skipped += static_cast<qint64>(piece.skipped);
        m_unlisted += static_cast<qint64>(piece.unlistedFailures);
        m_unlistedOfFile += static_cast<qint64>(piece.unlistedFailures);
        storePiece(piece);
        if (m_aborted) return;
        report(static_cast<qint64>(piece.bytesRead));
        counts.empty = counts.empty || piece.empty;
        if (!piece.error.isEmpty()) counts.error = piece.error;
        counts.notSurveyExport = counts.notSurveyExport || piece.notSurveyExport;
    }

    // One store write for the piece's new records: a record equal to a stored one (or to
    // one earlier in this import) is counted, not stored. The fingerprints change only
    // inside the write, so a clear that stops the import before it leaves them as the box
    // is. A store that cannot take the write (a full disk, a lost file, a closed box) would
    // refuse every later row as well: the import stops there, and what was stored stays.
    // The piece holds parts (the parser hands them on so): its records are made here, for
    // the rows stored only, and moved into the write.
    void storePiece(rawdata::FileChunk& piece) {
        if (piece.size() == 0) {
            m_writer.checkpoint();
            return;
        }
        FileImportCounts& counts = m_counts.back();
        const bool skipDuplicates = rawdata::skipsDuplicates();
        try {
            qint64 added = 0;
            qint64 repeated = 0;
            bool full = false;
            std::vector<SurveyResponsePtr> stored;  // for the closing line, once written
            m_writer.commit([&](store::Store&) {
                store::Box& box = ensureSurveyBoxOpen();
                StoredFingerprints& fingerprints = StoredFingerprints::instance();
                const qint64 room = std::max<qint64>(
                    rawdata::storedResponsesLimit() - static_cast<qint64>(box.length()), 0);
                ResponseFingerprints* known = skipDuplicates ? &fingerprints.current(box) : nullptr;
                // Rows enter the set as they are checked, ahead of the write: whatever ends
                // this write before it is done would leave rows there that the box lacks.
                ForgetUnlessKept unwritten(fingerprints);
                std::vector<store::Value> values;
                values.reserve(piece.size());
                stored.reserve(piece.size());
                // A look-up's memory is asked for in stages ahead of its probe, which then
                // finds it in the cache: its slot, the record list's entry, the record.
                constexpr std::size_t kSlotAhead = 24;
                constexpr std::size_t kEntryAhead = 16;
                constexpr std::size_t kRecordAhead = 8;
                const std::size_t hashes = piece.hashes.size();
                for (std::size_t i = 0; i < piece.size(); ++i) {
                    if (known) {
                        if (i + kSlotAhead < hashes) known->prefetch(piece.hashes[i + kSlotAhead]);
                        if (i + kEntryAhead < hashes)
                            known->prefetchEntry(piece.hashes[i + kEntryAhead]);
                        if (i + kRecordAhead < hashes)
                            known->prefetchRecord(piece.hashes[i + kRecordAhead]);
                    }
                    const bool hasRoom = static_cast<qint64>(values.size()) < room;
                    const std::uint64_t hash = piece.hashes[i];
                    // While there is room, one probe both finds a repeat and makes a new
                    // response known from here on, so that a repeat later in the piece is
                    // caught (forgotten below when the write fails).
                    // A repeat is found by its parts, without a record made for it.
                    SurveyResponsePtr r;
                    const TextPool& pool = *piece.pool;
                    const SurveyResponse::Parts& parts = piece.parts[i];
                    const bool repeat =
                        known && (hasRoom ? !known->insertParts(pool, parts, hash,
                                                                [&] {
                                                                    r = piece.makeRecord(i);
                                                                    return r;
                                                                })
                                          : known->containsParts(pool, parts, hash));
                    if (repeat) {
                        ++repeated;
                        continue;
                    }
                    if (!hasRoom) {
                        full = true;
                        break;
                    }
                    if (!r) r = piece.makeRecord(i);
                    stored.push_back(r);
                    values.emplace_back(store::RecordPtr(std::move(r)));
                }
                added = static_cast<qint64>(values.size());
                if (values.empty()) {
                    unwritten.keep();  // nothing was added to the set
                    return;
                }
                rawdata::beforeStore();
                // Noted before the write: a crash in it can only leave a dataset marked
                // out of date that is not.
                DatasetState::instance().rawDataChanging();
                keepKeysUnused(box);
                addKeys(m_keys, box.addAll(std::move(values)));
                unwritten.keep();
                if (known) fingerprints.stored(box);
            });
            for (const SurveyResponsePtr& r : stored) m_tally.add(r);
            counts.alreadyStored += repeated;
            counts.imported += added;
            m_rowsStored += added;
            if (full)
                stop(QStringLiteral("The import stopped: Korvela holds at most %1 survey "
                                    "responses, and that limit has been reached.")
                         .arg(QLocale(QLocale::English).toString(rawdata::storedResponsesLimit())));
        } catch (const std::exception& e) {
            stop(QStringLiteral("Failed to import data: ") + ops::errorText(e));
        }
    }

    // Ends the import after this piece; what was stored stays.
    void stop(const QString& why) {
        m_writer.failure(why);
        if (!m_counts.empty()) m_counts.back().stopped = true;
        m_aborted = true;
    }

    void rowFailed(const rawdata::FailedRow& f) {
        const QString& file = m_counts.back().name;
        addFailure(m_failureGroups, file, f);
        m_details
            << QStringLiteral("\"%1\", row %2: %3\n%4").arg(file).arg(f.row).arg(f.error, f.text);
        qDebug().noquote() << QStringLiteral("Import failed for row (len=%1): %2\nError: %3")
                                  .arg(f.fieldCount)
                                  .arg(f.text, f.error);
        if (m_rowBarsShown < rawdata::kShownRowFailures) {
            ++m_rowBarsShown;
            // Withdrawn when the import ends: the summary does not wait behind them.
            m_writer.message(QStringLiteral("Failed to import data for row %1 of \"%2\": %3")
                                 .arg(f.row)
                                 .arg(file, f.text),
                             {}, m_rowBarTag);
        }
    }

    void finish() {
        // A clear confirmed after the last piece still wins over the closing messages.
        m_writer.checkpoint();
        // The rows are on the device before the summary says they were imported: one flush
        // for the whole import.
        try {
            m_writer.withStore([](store::Store& s) {
                if (s.isBoxOpen(boxes::kSurveyResponses)) surveyBox().flush();
            });
        } catch (const std::exception& e) {
            stop(QStringLiteral("Failed to import data: ") + ops::errorText(e));
        }
        if (m_unlisted > 0)
            qDebug().noquote() << QStringLiteral(
                                      "Import failed for %1 more rows, not listed: only "
                                      "the first %2 failed rows of a file are kept.")
                                      .arg(m_unlisted)
                                      .arg(rawdata::kMaxListedFailures);
        m_writer.withdraw(m_rowBarTag);
        recordInHistory();
        const ImportMessages texts = importMessages(m_counts, m_aborted, m_tally.span());
        QString closing = texts.closing;
        for (const FailureGroup& group : m_failureGroups)
            closing += QLatin1Char('\n') + failureGroupText(group);
        if (texts.clean && m_details.isEmpty()) {
            for (const QString& summary : texts.fileSummaries) message(summary);
            m_writer.message(closing);
            return;
        }
        // Anything but a clean success is for reading: it is kept on the screen, named by
        // its files and time, where it holds back no later message.
        ui::Note note;
        note.heading = importHeading(m_names, m_started);
        QStringList lines = texts.fileSummaries;
        lines << closing;
        note.text = lines.join(QLatin1Char('\n'));
        if (!m_details.isEmpty()) {
            note.action.label = QStringLiteral("Details");
            note.action.run = [context = m_writer.context(), lines = m_details] {
                ui::showListDialog(context.data(),
                                   {QStringLiteral("Import details"),
                                    QStringLiteral("Rows that could not be imported"),
                                    QStringLiteral("ImportDetails")},
                                   lines);
            };
        }
        m_writer.note(std::move(note));
    }

    void message(const QString& text) { m_writer.message(text); }

    // Keys that the import history names are never handed out again, though their rows
    // went and the data file was compacted or cleared since: undoing an import must not
    // reach the rows of a later one.
    void keepKeysUnused(store::Box& box) {
        if (m_keysKeptUnused) return;
        QString notice;
        box.raiseAutoKey(ImportHistory::readOrSetAside(notice).nextKey - 1);
        if (!notice.isEmpty()) m_writer.failure(notice);
        m_keysKeptUnused = true;
    }

    // So that the rows of a mistaken file can be taken back (Import History).
    void recordInHistory() {
        if (m_keys.empty()) return;
        ImportRecord record;
        record.time = m_started;
        for (const FileImportCounts& c : m_counts)
            if (c.imported > 0) record.files << c.name;
        record.rows = keyCount(m_keys);
        record.keys = std::move(m_keys);
        try {
            ImportHistory::add(std::move(record));
        } catch (const std::exception& e) {
            message(QStringLiteral("The import could not be noted in the import history: ") +
                    ops::errorText(e));
        }
    }

    // Bytes read of the files' total; the rows stored so far as the detail.
    void report(qint64 bytesReadOfFile) {
        m_writer.progress(m_bytesDone + bytesReadOfFile, m_bytesTotal,
                          QStringLiteral("%L1 rows stored").arg(m_rowsStored));
    }

    ops::Writer& m_writer;
    QDateTime m_started = QDateTime::currentDateTimeUtc();
    std::vector<KeyRange> m_keys;  // of the rows stored
    bool m_keysKeptUnused = false;
    QList<ui::PickedFile> m_files;
    QStringList m_names;
    std::vector<FileImportCounts> m_counts;     // one per file begun
    QStringList m_details;                      // the failed rows, for the closing "Details"
    ImportTally m_tally;                        // what the stored rows cover
    std::vector<FailureGroup> m_failureGroups;  // the failed rows by file and kind
    QString m_rowBarTag;
    qint64 m_bytesTotal = 0;
    qint64 m_bytesDone = 0;  // of the files before this one
    qint64 m_rowsStored = 0;
    qint64 m_unlisted = 0;
    qint64 m_unlistedOfFile = 0;
    qint64 m_rowBarsShown = 0;
    bool m_aborted = false;
};

}  // namespace

void importData(QWidget* context, ImportFinished onFinished) {
    QPointer<QWidget> screen(context);
    std::optional<QList<ui::PickedFile>> files;
    try {
        files = ui::filePicker().pickFiles(context, QStringLiteral("csv"));
    } catch (const std::exception& e) {
        report(screen, QStringLiteral("Failed to import data: ") + ops::errorText(e));
        if (onFinished) onFinished(0);
        return;
    }
    if (!files) {
        report(screen, QStringLiteral("No files selected."));
        if (onFinished) onFinished(0);
        return;
    }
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
    const QString failed = QStringLiteral("Failed to export data: ");
    const QString fileName = QStringLiteral("raw_data.csv");
    const QString done = QStringLiteral("Raw data exported successfully!");
    const QString label = QStringLiteral("Exporting raw data\u2026");
    auto fail = [screen, onFinished, failed](const QString& error) {
        reportFailure(screen, failed + error);
        if (onFinished) onFinished();
    };
    // The text is built off the UI thread from the committed rows and written off it too;
    // the message follows even when the screen has been left meanwhile.
    std::function<QString(const FileExporter::CsvPieces&)> write;
    try {
        write = FileExporter::prepareCsvWrite(fileName);
    } catch (const std::exception& e) {
        fail(ops::errorText(e));
        return;
    }
    if (write) {
        // Each piece goes to the file as soon as it is made: the 40 MB text of a large
        // school is never held whole.
        ops::runner().read<QString>(
            &ops::runner(), boxes::kSurveyResponses, surveyResponseType(),
            [write = std::move(write)](const std::vector<store::Value>& values) {
                return write([&values](const ui::FileSaver::Put& put) {
                    rawdata::rawDataCsvPieces(values, put);
                });
            },
            [screen, onFinished, done](const QString& path) {
                FileExporter::reportSaved(screen, done, path);
                if (onFinished) onFinished();
            },
            fail, label, ops::BoxOpening::OpenIfClosed);
        return;
    }
    ops::runner().read<std::string>(
        &ops::runner(), boxes::kSurveyResponses, surveyResponseType(),
        [](const std::vector<store::Value>& values) { return rawdata::rawDataCsv(values); },
        [screen, onFinished, failed, fileName, done](std::string text) {
            FileExporter::saveAndReport(screen, std::move(text), fileName, done, failed,
                                        onFinished);
        },
        fail, label, ops::BoxOpening::OpenIfClosed);
}
