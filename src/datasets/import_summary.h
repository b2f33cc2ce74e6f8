#pragma once
// The texts that close an import: one summary per file, then one closing line. Pure: the
// import counts, this words.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "datasets/raw_data.h"
#include "datasets/survey_rows.h"
#include "record/survey_response.h"

// What the rows an import stored cover: how many students, calendar days on which answers
// were given (read in each time's own zone) and which dates. Fed on the
// runner's thread as rows are stored; cheap per row (the names are compared by their
// pooled texts, and normalised once per distinct name when asked).
class ImportTally {
public:
    void add(const SurveyResponsePtr& row);

    struct Span {
        qint64 students = 0;
        qint64 days = 0;
        QDate first;  // null when no row was added
        QDate last;
    };
    Span span() const;

private:
    struct NameKey {
        const void* first;
        const void* middle;
        const void* last;
        bool operator==(const NameKey&) const = default;
    };
    struct NameKeyHash {
        std::size_t operator()(const NameKey& k) const noexcept;
    };
    std::unordered_map<NameKey, SurveyResponsePtr, NameKeyHash> m_names;  // one row per name
    std::unordered_set<std::int64_t> m_utcMinutes;    // minutes since the epoch, UTC times
    std::unordered_set<std::int64_t> m_localMinutes;  // the same for local times
};

// What one file of an import gave. Its data rows are the sum of the four counts.
struct FileImportCounts {
    QString name;                  // base name, extension included
    qint64 imported = 0;           // new rows stored
    qint64 alreadyStored = 0;      // rows equal to a stored one (or to one earlier in the import)
    qint64 failed = 0;             // rows with an unreadable response time, or too wide
    qint64 skipped = 0;            // rows of fewer than 11 fields or without a response time
    bool empty = false;            // not even a header row
    QString error;                 // the file, or its rest, could not be read
    bool notSurveyExport = false;  // its header is another file's: `error` follows its name
    bool stopped = false;          // the import stopped while this file was being stored

    qint64 dataRows() const { return imported + alreadyStored + failed + skipped; }
    // A file that got past its reading with nothing in it: empty, or only a header.
    bool noDataRows() const { return error.isEmpty() && dataRows() == 0; }
};

// "Imported 420,000 rows: 1,500 students on 20 days from 5 Feb to 19 Jul 2024.", or
// "Imported 3 rows: 1 student on 1 Mar 2024."
QString cleanImportText(qint64 rows, const ImportTally::Span& span);

struct ImportMessages {
    // Every file's when something was held back; otherwise only those of files without
    // data rows (empty, or only a header).
    QStringList fileSummaries;
    QString closing;     // "Data imported successfully!" when nothing was held back
    bool clean = false;  // nothing was held back
};

// Failed rows of one kind in one file: the closing summary names each kind once, with
// what to do about it, rather than repeating the same line for every row.
struct FailureGroup {
    QString file;
    rawdata::RowFailure kind = rawdata::RowFailure::Other;
    QString error;  // the first listed row's error ("Invalid date format: 5/02/2024 9:06")
    qint64 count = 0;
    std::vector<std::uint64_t> firstRows;  // the first three listed
};
// Counts a listed failed row into its group (file, kind, and for RowFailure::Other the
// error text), made in the order met.
void addFailure(std::vector<FailureGroup>& groups, const QString& file,
                const rawdata::FailedRow& row);
// Counts `n` failed rows of `kind` that were not listed (no text or row number kept).
void addUnlistedFailures(std::vector<FailureGroup>& groups, const QString& file,
                         rawdata::RowFailure kind, qint64 n);
// "2,800 rows of export.csv failed (rows 2, 3, 4, …): " and what the error means and what
// to do ("The response time 5/02/2024 9:06 is not in the survey platform's format, …").
QString failureGroupText(const FailureGroup& group);

// `files` in the order they were handled; `stopped` when the import ended early (a full
// store, a store failure), after the files given. Counts are written with thousands
// separators ("2,800").
ImportMessages importMessages(const std::vector<FileImportCounts>& files, bool stopped);
// The same, a clean import's closing line saying what it added (cleanImportText) when it
// stored rows.
ImportMessages importMessages(const std::vector<FileImportCounts>& files, bool stopped,
                              const ImportTally::Span& added);

// Which import a kept summary belongs to: "Import of a.csv and b.csv at 12:31:05 PM" (the
// files as picked, the start in local time; past three files, "and 4 more files").
QString importHeading(const QStringList& files, const QDateTime& started);

// "1 row" / "2,800 rows".
QString rowCount(qint64 n);
