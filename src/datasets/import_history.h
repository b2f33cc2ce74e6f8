#pragma once
// Which imports stored rows, and which rows: one entry per import that stored any, kept in
// the file kFileName beside the store's boxes (replaced whole through a temporary file
// that is synced before it is renamed over the old one) and emptied by Clear All Data.
// An import stores consecutive automatic keys, so an entry's rows are a few key ranges.
//
// Keys are never handed out twice: the file keeps the first key no import has stored yet
// (`nextKey`), through deletions, compactions, restarts and Clear All Data, and an import
// stores from there on. So an entry names only rows its import stored, whatever went in
// between; an entry whose rows went some other way simply matches nothing.
//
// Read and written on the runner's thread (and read by the history screen's reader).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "datasets/survey_deletion.h"

struct ImportRecord {
    QString id;                  // unique within the history
    QDateTime time;              // when the import began, UTC
    QStringList files;           // the files' names, in import order
    qint64 rows = 0;             // rows it stored
    std::vector<KeyRange> keys;  // exactly those rows' keys, ascending
    friend bool operator==(const ImportRecord&, const ImportRecord&) = default;
};

// Adds `keys` (ascending, as one store write hands them out) to `ranges`, joining a range
// that continues the last one.
void addKeys(std::vector<KeyRange>& ranges, const std::vector<std::uint32_t>& keys);
qint64 keyCount(const std::vector<KeyRange>& ranges);

struct ImportHistoryFile {
    std::int64_t nextKey = 0;           // no entry holds a key from here on
    std::vector<ImportRecord> records;  // newest first
};

// A history file whose content cannot be trusted (not the history's form, ids missing or
// repeated, ranges overlapping, reaching past nextKey or disagreeing with the row count).
class DamagedImportHistory : public std::runtime_error {
public:
    explicit DamagedImportHistory(const QString& path);
    QString path;
};

class ImportHistory {
public:
    static constexpr const char* kFileName = "korvela-imports.json";
    // The history file of the store's current home directory.
    static QString filePath();

    // A missing file is an empty history. Throws DamagedImportHistory for a damaged file,
    // std::runtime_error for one that cannot be read (nothing is written over either).
    // The first form also reads the files of earlier versions: a bare list of entries.
    static ImportHistoryFile read(const QString& path = filePath());
    static std::vector<ImportRecord> load(const QString& path = filePath());
    // As read(), but a damaged file is renamed to "<name>.damaged-<UTC time>" and an
    // empty history returned; `notice` then gets the message that says so.
    static ImportHistoryFile readOrSetAside(QString& notice, const QString& path = filePath());
    // Throws std::runtime_error when the file cannot be written.
    static void write(const ImportHistoryFile& history, const QString& path = filePath());

    // Adds the record at the front (a fresh id is given when it has none) and moves
    // nextKey past its keys.
    static void add(ImportRecord record, const QString& path = filePath());
    static void remove(const QString& id, const QString& path = filePath());
    // Clear All Data: every entry goes; nextKey stays.
    static void clear(const QString& path = filePath());
};
