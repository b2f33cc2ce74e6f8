#pragma once
// The parser's side of the import: a file, held in memory or read from disk piece by piece,
// decoded and read into records that are handed on in pieces, so that the import stores
// one piece while the next is parsed.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <functional>
#include <string_view>

#include "csv/csv.h"
#include "datasets/survey_rows.h"

namespace rawdata {

// The reader settings of the import: "," and "\"", numbers parsed, rows ended by CR LF;
// by LF alone when the text holds LF but no CR LF at all.
csv::ReaderSettings readerSettings(std::string_view text);

// Decodes, parses and checks one file. Never throws: a failure is FileResult::error.
FileResult processFileBytes(const QByteArray& bytes);

// The same in pieces, so that storing can start while the rest of the file is read: each
// piece holds at most `chunkRecords` records (and the failed rows among them), in file
// order; the last piece has `last` set. An empty file gives one piece with `empty` set; a
// file that cannot be read ends with a piece whose `error` is set. When `onChunk` returns
// false the reading stops, and only the last piece (holding nothing further) follows.
// Never throws.
void processFileInChunks(const QByteArray& bytes, std::size_t chunkRecords,
                         const std::function<bool(FileChunk&& chunk)>& onChunk,
                         RecordsMade made = RecordsMade::ByParser);
// The same for the file at `path`, read from disk piece by piece (ImportFileText) so that
// it is never held whole. A file that cannot be read, or is larger than kMaxFileBytes,
// ends with a piece whose `error` names it.
void processFileInChunks(const QString& path, std::size_t chunkRecords,
                         const std::function<bool(FileChunk&& chunk)>& onChunk,
                         RecordsMade made = RecordsMade::ByParser);

}  // namespace rawdata
