#include "ui/file_dialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <stdexcept>

#ifdef __linux__
#include <fcntl.h>
#endif

namespace ui {

namespace {

std::runtime_error fileError(const QString& what) { return std::runtime_error(what.toStdString()); }

FilePicker* g_picker = nullptr;
FileSaver* g_saver = nullptr;
FolderOpener g_folderOpener;

}  // namespace

std::optional<QList<PickedFile>> SystemFilePicker::pickFiles(QWidget* parent,
                                                             const QString& extension) {
    static QString lastFolder;  // the next dialog opens where the user last picked
    const QString filter = QStringLiteral("%1 files (*.%2)").arg(extension.toUpper(), extension);
    const QStringList paths =
        QFileDialog::getOpenFileNames(parent, QStringLiteral("Open"), lastFolder, filter);
    if (paths.isEmpty()) return std::nullopt;
    lastFolder = QFileInfo(paths.first()).absolutePath();
    return filesAt(paths);
}

QList<PickedFile> SystemFilePicker::filesAt(const QStringList& paths) {
    QList<PickedFile> files;
    for (const QString& path : paths) files.append({QFileInfo(path).fileName(), {}, path});
    return files;
}

DownloadsFileSaver::DownloadsFileSaver(Location location) : m_location(std::move(location)) {}

FileSaver::Write FileSaver::prepareWrite(const QString&, const QString&, const QString&) {
    return {};
}

QString DownloadsFileSaver::save(const QString& baseName, const QByteArray& bytes,
                                 const QString& extension, const QString& mimeType) {
    return prepareWrite(baseName, extension, mimeType)(bytes);
}

FileSaver::WritePieces FileSaver::prepareWritePieces(const QString&, const QString&,
                                                     const QString&) {
    return {};
}

FileSaver::Write DownloadsFileSaver::prepareWrite(const QString& baseName, const QString& extension,
                                                  const QString& mimeType) {
    return [write = prepareWritePieces(baseName, extension, mimeType)](const QByteArray& bytes) {
        return write([&bytes](const Put& put) {
            put(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        });
    };
}

FileSaver::WritePieces DownloadsFileSaver::prepareWritePieces(const QString& baseName,
                                                              const QString& extension,
                                                              const QString& /*mimeType*/) {
    const QString folder = m_location
                               ? m_location()
                               : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (folder.isEmpty())
        throw fileError(QStringLiteral("Exception: The path was found null or empty"));
    const QString fileName = baseName + QLatin1Char('.') + extension;
    // The name is ours, never a path: the file must land in the Downloads folder itself.
    if (fileName != QFileInfo(fileName).fileName() || baseName.isEmpty())
        throw fileError(QStringLiteral("Not a file name: %1").arg(fileName));
    if (!QDir().mkpath(folder))
        throw fileError(QStringLiteral("Could not create the folder %1").arg(folder));

    return [path = QDir(folder).filePath(fileName)](const Pieces& pieces) {
        QSaveFile file(path);
        // Unbuffered, so that a short write (a full disk) shows in write()'s count: buffered,
        // a partly written file was committed over the earlier one as if all had gone well.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw fileError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
        qint64 total = 0;
        pieces([&](std::string_view piece) {
            const auto size = static_cast<qint64>(piece.size());
            const qint64 written = file.write(piece.data(), size);
            if (written == size) {
#ifdef __linux__
                // The disk starts on this piece while the next is made, so that the flush
                // before the rename finds little left to write. Only a hint: the flush checks.
                if (file.handle() >= 0)
                    sync_file_range(file.handle(), total, size, SYNC_FILE_RANGE_WRITE);
#endif
                total += size;
                return;
            }
            // A short write sets no error of its own: name what it means.
            const QString why =
                written >= 0 && file.error() == QFileDevice::NoError
                    ? QStringLiteral("only %1 of %2 bytes could be written; the disk may be full")
                          .arg(total + written)
                          .arg(total + size)
                    : file.errorString();
            throw fileError(QStringLiteral("Could not write %1: %2").arg(path, why));
        });
        // The save file is flushed to the disk before it takes the name.
        if (!file.commit())
            throw fileError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
        return QDir::toNativeSeparators(path);
    };
}

FilePicker& filePicker() {
    static SystemFilePicker system;
    return g_picker ? *g_picker : system;
}

void setFilePicker(FilePicker* picker) { g_picker = picker; }

FileSaver& fileSaver() {
    static DownloadsFileSaver system;
    return g_saver ? *g_saver : system;
}

void setFileSaver(FileSaver* saver) { g_saver = saver; }

void openContainingFolder(const QString& filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    if (g_folderOpener)
        g_folderOpener(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void setFolderOpener(FolderOpener opener) { g_folderOpener = std::move(opener); }

}  // namespace ui
