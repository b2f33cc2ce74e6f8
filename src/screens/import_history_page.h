#pragma once
// "Import History": every import that stored rows, newest first, with when it ran, its
// files and how many rows it stored; each can take back exactly the rows it stored.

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

    // Reads the history file again and rebuilds the list.
    void reload();
    const std::vector<ImportRecord>& records() const { return m_records; }

private:
    void removeImport(const ImportRecord& r);

    std::vector<ImportRecord> m_records;
};
