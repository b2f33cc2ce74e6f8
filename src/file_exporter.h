#pragma once

#include <QString>
#include <string_view>

// Saves CSV exports into the user's Downloads folder (through ui::fileSaver()).
class FileExporter {
public:
    // Writes the UTF-8 text (no byte-order mark) as <name>.csv into Downloads, replacing an
    // earlier file atomically. A trailing ".csv" in any letter case is dropped from the
    // name first. Throws std::runtime_error on failure; the caller words the message.
    static void saveCsv(std::string_view csvText, const QString& fileName);
};
