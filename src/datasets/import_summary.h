#pragma once
// The texts that close an import: one summary per file, then one closing line. Pure: the
// import counts, this words.

#include <QString>
#include <QStringList>
#include <vector>

// What one file of an import gave. Its data rows are the sum of the four counts.
struct FileImportCounts {
    QString name;              // base name, extension included
    qint64 imported = 0;       // new rows stored
    qint64 alreadyStored = 0;  // rows equal to a stored one (or to one earlier in the import)
    qint64 failed = 0;         // rows with an unreadable response time, or too wide
    qint64 skipped = 0;        // rows of fewer than 11 fields or without a response time
    bool empty = false;        // not even a header row
    QString error;             // the file, or its rest, could not be read
    bool stopped = false;      // the import stopped while this file was being stored

    qint64 dataRows() const { return imported + alreadyStored + failed + skipped; }
    // A file that got past its reading with nothing in it: empty, or only a header.
    bool noDataRows() const { return error.isEmpty() && dataRows() == 0; }
};

struct ImportMessages {
    // Every file's when something was held back; otherwise only those of files without
    // data rows (empty, or only a header).
    QStringList fileSummaries;
    QString closing;  // "Data imported successfully!" when nothing was held back
};

// `files` in the order they were handled; `stopped` when the import ended early (a full
// store, a store failure), after the files given. Counts are written with thousands
// separators ("2,800").
ImportMessages importMessages(const std::vector<FileImportCounts>& files, bool stopped);

// "1 row" / "2,800 rows".
QString rowCount(qint64 n);
