#pragma once
// Which imports stored rows, and which rows: one entry per import that stored any, kept in
// the file kFileName beside the store's boxes (replaced whole through a temporary file
// that is synced before it is renamed over the old one) and emptied by Clear All Data.
// An import stores consecutive automatic keys, so an entry's rows are a few key ranges.
// Read and written on the runner's thread (and read by the history screen).

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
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

class ImportHistory {
public:
    static constexpr const char* kFileName = "korvela-imports.json";
    // The history file of the store's current home directory.
    static QString filePath();

    // Newest first. A missing file is an empty history; an unreadable one throws
    // std::runtime_error (nothing is written over it then).
    static std::vector<ImportRecord> load(const QString& path = filePath());
    // Throws std::runtime_error when the file cannot be written.
    static void save(const std::vector<ImportRecord>& records, const QString& path = filePath());

    // Adds the record at the front (a fresh id is given when it has none).
    static void add(ImportRecord record, const QString& path = filePath());
    static void remove(const QString& id, const QString& path = filePath());
    // Clear All Data: the file goes.
    static void clear(const QString& path = filePath());
};
