#pragma once
// The application's own files beside the boxes and in Downloads are made durable through
// the same file access as the store's, so that a test can script it and check that every
// write is flushed before the message that reports it.

#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "store/file.h"

// The file access used for the datasets' state and for flushing the exports' folder: the
// platform's, unless a test installed another (null puts the platform's back).
std::shared_ptr<store::FileSystem> appFileSystem();
void setAppFileSystem(std::shared_ptr<store::FileSystem> fs);

// Replaces the file at `path` with `bytes` so that a power cut leaves the old file or the
// new one, whole: a temporary file beside it is written and flushed, renamed over it, and
// the folder is flushed. Throws std::system_error; the old file is then unchanged.
void replaceFileDurably(const std::string& path, std::string_view bytes);

// Flushes the folder of the file at `path`, so that a rename into it (a saved export)
// survives a power cut. Best effort, where the platform needs it.
void flushFolderOf(const QString& path);
