#pragma once
// Raw survey data: the import of the survey platform's CSV files into surveyResponses,
// the raw export "raw_data.csv", and the message function of these operations.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/csv.h"
#include "record/survey_response.h"
#include "record/value_text.h"
#include "store/store.h"

class QWidget;

// The open surveyResponses box; opened (typed SurveyResponse) when it is not open.
// Throws store::Error (or std::system_error) when it cannot be opened. Only on the
// runner's thread (operation_runner.h), which holds the store.
store::Box& ensureSurveyBoxOpen();

// Called on the UI thread when an import has ended, with the rows it stored.
using ImportFinished = std::function<void(qint64 rowsStored)>;

// The whole import. Asks ui::filePicker() for CSV files on the UI thread, then queues
// the import as a writer of the operation runner: one file after another is decoded,
// parsed, checked and stored in batches of importBatchSize() records, all off the UI
// thread. A row whose eleven fields equal a stored response's (or one earlier in the
// import) is counted as already stored, not stored again. Its progress (bytes read of the
// files' total) is the runner's activity; its messages go to `context` by the reporter's
// rule: up to five failed-row bars while it runs (withdrawn when it ends), then the
// summaries and the closing line of importMessages, whose "Details" lists the failed rows.
// `onFinished`, when given, runs once the import has ended (also when nothing was picked
// or all data was cleared meanwhile).
void importData(QWidget* context, ImportFinished onFinished = {});

// Writes "raw_data.csv" into Downloads (FileExporter, on the UI thread) from the committed
// snapshot of surveyResponses, building the text off the UI thread; reports on `context`
// by the reporter's rule. `onFinished`, when given,
// is called on the UI thread after the closing message.
void exportRawData(QWidget* context, std::function<void()> onFinished = {});

// The pieces of the import and export, free of widgets and safe on any thread.
namespace rawdata {

inline constexpr int kBatchSize = 5000;      // records per store write (one batch)
inline constexpr int kShownRowFailures = 5;  // row failure bars per import

// Limits that keep a damaged or hostile file from exhausting memory. Each one is named in
// the message the user sees when it is reached.
inline constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;  // a larger file is not read
inline constexpr std::size_t kMaxFieldsPerRow = 10'000;       // a wider row fails
// Failed rows per file kept with their text (and logged); later ones are only counted.
inline constexpr std::size_t kMaxListedFailures = 1'000;
inline constexpr qsizetype kMaxRowTextChars = 300;  // of a failed row's text and error
// Responses the store holds: about 2 GB of memory while the application runs.
inline constexpr qint64 kMaxStoredResponses = 5'000'000;
// Records per store write of the import: kBatchSize unless a test set another.
int importBatchSize();
void setImportBatchSize(int records);
// The limit the import applies: kMaxStoredResponses unless a test set another.
qint64 storedResponsesLimit();
void setStoredResponsesLimit(qint64 limit);
// Whether the import skips rows already stored (true; the benchmark compares without).
bool skipsDuplicates();
void setSkipDuplicates(bool skip);
// Test seam: runs inside each store write of an import, after its rows were checked
// against the stored ones and before they are written, on the runner's thread; it may
// throw as a failing write step would. Empty to remove.
void setBeforeStoreHook(std::function<void()> hook);

// Bytes read one character per byte as Windows-1252 reads them (its five undefined bytes as
// the Latin-1 control characters), as UTF-8.
std::string decodeWindows1252(std::string_view bytes);

// The file's text as UTF-8: the bytes themselves when they are valid UTF-8 (a leading
// byte-order mark dropped), otherwise one character per byte as Windows-1252 reads it
// (its five undefined bytes as the Latin-1 control characters).
std::string decodeText(const QByteArray& bytes);
// The same as a view: into `bytes` when they are UTF-8 (no copy), else into `storage`.
std::string_view decodeText(const QByteArray& bytes, std::string& storage);

// The reader settings of the import: "," and "\"", numbers parsed, rows ended by CR LF;
// by LF alone when the text holds LF but no CR LF at all.
csv::ReaderSettings readerSettings(std::string_view text);

// A response time in the accepted form: [+-]YYYY[YY][-]MM[-]DD, optionally [T ]HH[[:]MM
// [[:]SS[[.,]fraction]]], optionally a zone ([ ]Z, or [ ]+HH[[:]MM]). With a zone the
// result is UTC; without one it is the machine's local time; to the millisecond stored.
// Throws std::invalid_argument ("Invalid date format: " + text) otherwise, and also for
// values out of the calendar's range (month 13, 30 February, 25 o'clock) and for instants
// more than 100,000,000 days from 1970-01-01 (years beyond about 275760).
store::DateTime parseResponseTime(std::string_view text);
// The same without the exception: std::nullopt where parseResponseTime throws.
std::optional<store::DateTime> readResponseTime(std::string_view text);
// The same with the local zone of a whole file (the same result; TZ read once).
std::optional<store::DateTime> readResponseTime(std::string_view text, valuetext::LocalZone& zone);
// Reads the response times of one file, in its order, as readResponseTime does. The rows of
// an occasion share its date and minute: a time of the usual shape ("2024-03-01T09:15:00",
// a fraction and "Z" allowed) that starts as the last one did reads only its seconds on.
class ResponseTimeReader {
public:
    std::optional<store::DateTime> read(std::string_view text);
    // The time when the text is the last minute's 16 bytes and then ":SS" with an optional
    // fraction and "Z", read as read() reads it; std::nullopt for any other text. Such a text
    // is no number and has no white space to trim: a cell's bytes may be given as they are.
    std::optional<store::DateTime> readInLastMinute(std::string_view text);

private:
    // The instant of a time `micros` into the last minute, in UTC ("Z") or local time.
    std::optional<store::DateTime> instantInMinute(std::int64_t micros, bool utc);
    // The last minute is now the one whose wall clock starts at `minuteMicros`.
    void startMinute(std::int64_t minuteMicros);

    valuetext::LocalZone m_zone;          // TZ read once, each minute's offset looked up once
    std::array<char, 16> m_minuteText{};  // "2024-03-01T09:15" of the last such time
    bool m_hasMinute = false;
    std::int64_t m_minuteMicros = 0;  // its wall clock (valuetext::wallClockMicros)
    // What a local time in the minute is shifted by to its instant, and whether that holds
    // for the whole minute (not one in which the zone's offset changes).
    std::int64_t m_localShift = 0;
    bool m_localShiftHolds = false;
};

// A row as the log and the failure bars show it: "[a, b, 7]".
QString rowText(const csv::Row& row);

// Why a data row failed: the kinds the closing summary groups by.
enum class RowFailure : std::uint8_t { TooWide, ResponseTime, Other };
inline constexpr std::size_t kRowFailureKinds = 3;

struct FailedRow {
    RowFailure kind = RowFailure::Other;
    std::uint64_t row = 0;  // the row's number in its file, the header being row 1
    int fieldCount = 0;
    QString text;   // rowText of the row, cut to kMaxRowTextChars
    QString error;  // the error's text, cut to kMaxRowTextChars
};

// What one file gives: its records in file order and its failed rows, or that it is empty, or why
// it could not be read. Records read before a file error are kept: they are good rows.
struct FileResult {
    bool empty = false;
    // Non-empty when the file, or the rest of it, could not be read: a quoted field that
    // never closes, or data rows none of which could be used.
    QString error;
    // The header is not a survey export's: `error` (to follow the file's name) says what
    // is missing, and nothing of the file was read.
    bool notSurveyExport = false;
    std::vector<SurveyResponsePtr> records;
    std::vector<std::uint64_t> hashes;   // responseHash of each record, in the same order
    std::vector<FailedRow> failures;     // the first kMaxListedFailures of the file
    std::uint64_t unlistedFailures = 0;  // failed rows past those, only counted
    std::array<std::uint64_t, kRowFailureKinds> unlistedByKind{};  // the same by RowFailure
    std::uint64_t skipped = 0;  // data rows of fewer than 11 fields or without a response time
};

// Decodes, parses and checks one file. Never throws: a failure is FileResult::error.
FileResult processFileBytes(const QByteArray& bytes);

// The same in pieces, so that storing can start while the rest of the file is read: each
// piece holds at most `chunkRecords` records (and the failed rows among them), in file
// order; the last piece has `last` set. An empty file gives one piece with `empty` set; a
// file that cannot be read ends with a piece whose `error` is set. When `onChunk` returns
// false the reading stops, and only the last piece (holding nothing further) follows.
// Never throws.
struct FileChunk : FileResult {
    // With RecordsMade::ByConsumer: each record's parts in place of `records`, all of whose
    // texts are in `pool`, for the consumer to make (makeRecord). An import's thread that
    // stores makes its records, and takes their memory's page faults: the parser has the
    // more work of the two without them.
    std::vector<SurveyResponse::Parts> parts;
    PoolRef pool;
    bool last = false;
    std::uint64_t bytesRead = 0;  // of the file's bytes, up to the end of this piece

    // How many records the piece holds, made or not.
    std::size_t size() const { return records.size() + parts.size(); }
    // The record of parts[i].
    SurveyResponsePtr makeRecord(std::size_t i) const;
};
enum class RecordsMade { ByParser, ByConsumer };
void processFileInChunks(const QByteArray& bytes, std::size_t chunkRecords,
                         const std::function<bool(FileChunk&& chunk)>& onChunk,
                         RecordsMade made = RecordsMade::ByParser);
// The same for the file at `path`, read from disk piece by piece (ImportFileText) so that
// it is never held whole. A file that cannot be read, or is larger than kMaxFileBytes,
// ends with a piece whose `error` names it.
void processFileInChunks(const QString& path, std::size_t chunkRecords,
                         const std::function<bool(FileChunk&& chunk)>& onChunk,
                         RecordsMade made = RecordsMade::ByParser);

// The text of "raw_data.csv" for the values of surveyResponses in key order.
// Throws std::runtime_error when a value is not a SurveyResponse.
std::string rawDataCsv(const std::vector<store::Value>& values);
// The same text handed to `put` in order, in pieces of about `pieceBytes` (a row is never
// split), so that the whole text is never held. Throws as rawDataCsv does, possibly after
// some pieces were put.
void rawDataCsvPieces(const std::vector<store::Value>& values,
                      const std::function<void(std::string_view piece)>& put,
                      std::size_t pieceBytes = std::size_t{1} << 20);

}  // namespace rawdata
