#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

#include "ui/file_dialogs.h"

// Saves CSV exports into the user's Downloads folder (through ui::fileSaver()).
class FileExporter {
public:
    // The UTF-8 byte-order mark that starts every exported file: without it the Windows
    // spreadsheet reads the file in a legacy code page and garbles accented names. The
    // import drops it again.
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

    // Writes the byte-order mark and the UTF-8 text as <name>.csv into Downloads, replacing
    // an earlier file atomically, and returns the full path written. The file and then its
    // folder's entry are flushed to the device before it returns (so before any message). A
    // trailing ".csv" in any letter case is dropped from the name first. Throws std::runtime_error
    // on failure; the caller words the message.
    static QString saveCsv(std::string_view csvText, const QString& fileName);

    // The end of every CSV export, on the UI thread: saves `csvText` as saveCsv() does, off
    // the UI thread where the installed saver allows it (the system's does), then reports on
    // `context` by the reporter's rule: reportSaved(`done`) or `failed` + the error. Then
    // `onFinished`, when given, runs on the UI thread.
    static void saveAndReport(const QPointer<QWidget>& context, std::string csvText,
                              const QString& fileName, const QString& done, const QString& failed,
                              std::function<void()> onFinished = {});

    // For a large export, on the UI thread: where the installed saver writes a file piece by
    // piece (the system's does), settles the file's place now and returns the function that
    // writes it on another thread, the mark first and then the text's pieces, and returns
    // the full path; empty where the saver cannot (then the text is made whole and handed to
    // saveAndReport). Throws std::runtime_error as saveCsv does.
    using CsvPieces = ui::FileSaver::Pieces;
    static std::function<QString(const CsvPieces& pieces)> prepareCsvWrite(const QString& fileName);

    // The success message of an export: `done`, then the full path on a line of its own,
    // with an "Open folder" action that shows the file's folder in the file manager.
    static QString savedText(const QString& done, const QString& path);
    // Reports it on `context` by the reporter's rule. UI thread only.
    static void reportSaved(const QPointer<QWidget>& context, const QString& done,
                            const QString& path);
};
