#pragma once
// How the import reads a file's bytes as text: UTF-8 when they are, else Windows-1252, the
// code page the spreadsheet schools use on Windows saves CSV files in.

#include <QByteArray>
#include <string>
#include <string_view>

namespace rawdata {

// Bytes read one character per byte as Windows-1252 reads them (its five undefined bytes as
// the Latin-1 control characters), as UTF-8.
std::string decodeWindows1252(std::string_view bytes);

// The file's text as UTF-8: the bytes themselves when they are valid UTF-8 (a leading
// byte-order mark dropped), otherwise one character per byte as Windows-1252 reads it
// (its five undefined bytes as the Latin-1 control characters).
std::string decodeText(const QByteArray& bytes);
// The same as a view: into `bytes` when they are UTF-8 (no copy), else into `storage`.
std::string_view decodeText(const QByteArray& bytes, std::string& storage);

}  // namespace rawdata
