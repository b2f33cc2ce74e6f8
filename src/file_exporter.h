#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string_view>

// Saves CSV exports into the user's Downloads folder (through ui::fileSaver()).
class FileExporter {
public:
    // The UTF-8 byte-order mark that starts every exported file: without it the Windows
    // spreadsheet reads the file in a legacy code page and garbles accented names. The
    // import drops it again.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

    // Writes the byte-order mark and the UTF-8 text as <name>.csv into Downloads, replacing
    // an earlier file atomically, and returns the full path written. A trailing ".csv" in
    // any letter case is dropped from the name first. Throws std::runtime_error on failure;
    // the caller words the message.
    static QString saveCsv(std::string_view csvText, const QString& fileName);

    // The success message of an export: `done`, then the full path on a line of its own,
    // with an "Open folder" action that shows the file's folder in the file manager.
    static QString savedText(const QString& done, const QString& path);
    // Reports it on `context` by the reporter's rule. UI thread only.
    static void reportSaved(const QPointer<QWidget>& context, const QString& done,
                            const QString& path);
};
