/*
 * Writes a file under a temporary name, flushes it and renames it into place, all through one file
 * system that can be exchanged at run time.
 */
#include "operations/durable_files.h"

#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace {

// Guards the pointer only. Callers work on their own shared_ptr copy after the lock is released,
// so exchanging the file system does not destroy one still in use.
std::mutex g_mutex;
std::shared_ptr<store::FileSystem> g_fs;

}  // namespace

std::shared_ptr<store::FileSystem> appFileSystem() {
    std::lock_guard lock(g_mutex);
    return g_fs ? g_fs : store::nativeFileSystem();
}

void setAppFileSystem(std::shared_ptr<store::FileSystem> fs) {
    std::lock_guard lock(g_mutex);
    g_fs = std::move(fs);
}

void replaceFileDurably(const std::string& path, std::string_view bytes) {
    const std::shared_ptr<store::FileSystem> fs = appFileSystem();
    const std::string temporary = path + ".new";
    try {
        std::unique_ptr<store::File> out = fs->open(temporary, store::OpenMode::Truncate);
        out->write(bytes.data(), bytes.size());
        out->sync();
        // Closes the file before the rename, since an open handle can make a rename fail on
        // Windows.
        out.reset();
        fs->rename(temporary, path);
    } catch (...) {
        try {
            // An error in this cleanup is swallowed, so that the caller gets the one that made the
            // write fail.
            if (fs->exists(temporary)) fs->remove(temporary);
        } catch (...) {
        }
        throw;
    }
    const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
    fs->syncDirectory(QDir::toNativeSeparators(folder).toStdString());
}

void flushFolderOf(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    appFileSystem()->syncDirectory(QDir::toNativeSeparators(folder).toStdString());
}
