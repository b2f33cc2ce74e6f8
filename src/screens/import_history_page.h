#pragma once
// "Import History": every import that stored rows, newest first, with when it ran, its
// files and how many of its rows are still stored; each can take back exactly those rows.
// The history is read and its rows counted off the UI thread; a damaged history file is
// set aside, and the screen says so.

#include <QString>
#include <vector>

#include "datasets/import_history.h"
#include "ui/page.h"

class ImportHistoryPage : public ui::Page {
    Q_OBJECT
public:
    explicit ImportHistoryPage(QWidget* parent = nullptr);

    // "12 Mar 2025, 14:05" in local time.
    static QString timeText(const QDateTime& utc);
    // "Delete the 1,234 answers that the import of 12 Mar 2025, 14:05 (a.csv) stored? This
    // cannot be undone." `stillStored` is how many of them are stored now.
    static QString removalQuestion(const ImportRecord& r, qint64 stillStored);

    // Reads the history file again, counts its rows and rebuilds the list (asynchronous:
    // loading until done).
    void reload();
    const std::vector<ImportRecord>& records() const { return m_records; }
    // How many rows of each record are still stored, as last counted.
    const std::vector<qint64>& stillStored() const { return m_stillStored; }

private:
    struct Loaded {
        std::vector<ImportRecord> records;
        std::vector<qint64> stillStored;
        QString notice;  // the damaged file set aside, if one was
    };
    void showLoaded(Loaded loaded);
    void removeImport(const ImportRecord& r, qint64 stillStored);

    std::vector<ImportRecord> m_records;
    std::vector<qint64> m_stillStored;
};
