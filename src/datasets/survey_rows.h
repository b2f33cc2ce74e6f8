#pragma once
// A file's CSV rows made survey records: the checks each row passes, the failed rows kept
// for the user, and the pieces the records are handed on in.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "csv/csv.h"
#include "datasets/import_limits.h"
#include "record/survey_response.h"

namespace rawdata {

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

// A piece of a file's records (import_pipeline.h), in file order; the last piece of a file
// has `last` set.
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

using OnRow = std::function<bool(const csv::RowView& row)>;
// Where a file's rows come from: it reads them with `settings` (and the file's own row
// end) into onRow until that returns false, keeping `bytesRead` at how far the file's
// bytes have been read. Throws std::runtime_error when the file cannot be read.
using ReadRows =
    std::function<void(csv::ReaderSettings settings, std::uint64_t& bytesRead, const OnRow& onRow)>;
// The rows of one file made records, handed on in pieces (processFileInChunks). Never throws.
void processRows(const ReadRows& readRowsOf, std::size_t chunkRecords,
                 const std::function<bool(FileChunk&& chunk)>& onChunk, RecordsMade made);

}  // namespace rawdata
