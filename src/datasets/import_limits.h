#pragma once
// The limits of the import, shared by the file reader, the row reader and the import
// operation.

#include <QtGlobal>
#include <cstddef>

namespace rawdata {

// Limits that keep a damaged or hostile file from exhausting memory. Each one is named in
// the message the user sees when it is reached.
inline constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;  // a larger file is not read
inline constexpr std::size_t kMaxFieldsPerRow = 10'000;       // a wider row fails
// Failed rows per file kept with their text (and logged); later ones are only counted.
inline constexpr std::size_t kMaxListedFailures = 1'000;
inline constexpr qsizetype kMaxRowTextChars = 300;  // of a failed row's text and error
// Responses the store holds: about 2 GB of memory while the application runs.
inline constexpr qint64 kMaxStoredResponses = 5'000'000;

}  // namespace rawdata
