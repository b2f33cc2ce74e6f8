/*
 * Feeds a file's rows to processRows, which hands them on in chunks. The two processFileInChunks
 * forms differ only in the source they pass to it: one decodes bytes held in memory and reads them
 * in one go, the other reads from disk and carries unfinished rows over to the next piece. Both
 * set the row end from the text itself and report their position through bytesRead.
 * processFileBytes uses the in-memory form and joins its chunks into one result.
 */
#include "datasets/import_pipeline.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "csv/row_end.h"
#include "datasets/import_file_text.h"
#include "datasets/windows1252.h"

namespace rawdata {

csv::ReaderSettings readerSettings(std::string_view text) {
    csv::ReaderSettings s;
    s.eol = csv::rowEndOf(text);
    return s;
}

void processFileInChunks(const QByteArray& bytes, std::size_t chunkRecords,
                         const std::function<bool(FileChunk&& chunk)>& onChunk, RecordsMade made) {
    processRows(
        [&bytes](csv::ReaderSettings settings, std::uint64_t& bytesRead, const OnRow& onRow) {
            std::string storage;
            const std::string_view text = decodeText(bytes, storage);
            settings.eol = readerSettings(text).eol;
            // Where a row ends in the file's bytes (the text may be a Windows-1252 file
            // made UTF-8).
            const double scale =
                text.empty() ? 0
                             : static_cast<double>(bytes.size()) / static_cast<double>(text.size());
            csv::readRows(text, settings, [&](const csv::RowView& row) {
                if (!row.cells.empty()) {
                    const std::string_view last = row.cells.back().text;
                    const char* end = last.data() + last.size();
                    // A cell whose text lies outside the decoded text gives no position, so
                    // bytesRead then stays at an earlier row. Otherwise the offset is scaled back:
                    // 1,000 file bytes that became 1,250 bytes of text give 0.8, so a row ending
                    // at 500 counts as 400. It is set before onRow, which therefore sees a count
                    // that includes this row.
                    if (end >= text.data() && end <= text.data() + text.size())
                        bytesRead = static_cast<std::uint64_t>(
                            static_cast<double>(end - text.data()) * scale);
                }
                return onRow(row);
            });
            bytesRead = static_cast<std::uint64_t>(bytes.size());
        },
        chunkRecords, onChunk, made);
}

void processFileInChunks(const QString& path, std::size_t chunkRecords,
                         const std::function<bool(FileChunk&& chunk)>& onChunk, RecordsMade made) {
    processRows(
        [&path](csv::ReaderSettings settings, std::uint64_t& bytesRead, const OnRow& onRow) {
            // The constructor reads the file through once, so the row end is known, and an
            // unreadable or too large file has thrown, before the first row is handed on.
            const ImportFileText file(path);
            settings.eol = file.rowEnd();
            // Kept outside the row callback because readCompleteRows returns only how much it
            // consumed; npos must then tell read() to stop.
            bool stopped = false;
            file.read([&](std::string_view text, bool last, std::uint64_t read) {
                bytesRead = read;
                // What is not consumed, such as half a row at the end of a piece, comes back in
                // front of the next piece. `last` says that nothing more will follow to complete
                // it.
                const std::size_t used =
                    csv::readCompleteRows(text, settings, last, [&](const csv::RowView& row) {
                        stopped = !onRow(row);
                        return !stopped;
                    });
                return stopped ? std::string_view::npos : used;
            });
        },
        chunkRecords, onChunk, made);
}

FileResult processFileBytes(const QByteArray& bytes) {
    FileResult result;
    // The cast gives the largest size_t, so the record limit does not split the file.
    processFileInChunks(bytes, static_cast<std::size_t>(-1), [&result](FileChunk&& chunk) {
        result.error = chunk.error;
        result.notSurveyExport = result.notSurveyExport || chunk.notSurveyExport;
        result.empty = chunk.empty;
        result.unlistedFailures += chunk.unlistedFailures;
        for (std::size_t k = 0; k < kRowFailureKinds; ++k)
            result.unlistedByKind[k] += chunk.unlistedByKind[k];
        result.skipped += chunk.skipped;
        // The first non-empty chunk hands over its whole vector; later ones have their elements
        // moved to the end, which keeps the file's order.
        auto move = [](auto& to, auto& from) {
            if (to.empty())
                to = std::move(from);
            else
                to.insert(to.end(), std::make_move_iterator(from.begin()),
                          std::make_move_iterator(from.end()));
        };
        move(result.records, chunk.records);
        move(result.hashes, chunk.hashes);
        move(result.failures, chunk.failures);
        return true;
    });
    return result;
}

}  // namespace rawdata
