#pragma once
// Seams for the system's open-file dialog and for saving into the Downloads folder, so
// tests can hand in files and collect written files without a dialog.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

class QWidget;

namespace ui {

struct PickedFile {
    QString name;        // base name, extension included
    QByteArray content;  // the whole file, when `path` is empty
    QString path = {};   // when set, the file is read from here by whoever uses it
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Several files with the given extension (without the dot); std::nullopt when the user
    // cancels. Throws std::runtime_error when the dialog or a read fails.
    virtual std::optional<QList<PickedFile>> pickFiles(QWidget* parent,
                                                       const QString& extension) = 0;
};

class FileSaver {
public:
    virtual ~FileSaver() = default;
    // Writes the bytes as <baseName>.<extension> into the user's Downloads folder,
    // replacing a file of that name atomically; returns the full path.
    // Throws std::runtime_error on failure ("Exception: The path was found null or empty"
    // when there is no Downloads folder).
    virtual QString save(const QString& baseName, const QByteArray& bytes, const QString& extension,
                         const QString& mimeType) = 0;

    // Writes the bytes (any thread) as save() would, returning the full path or throwing.
    using Write = std::function<QString(const QByteArray& bytes)>;
    // For a large file: where it goes is settled here, on the UI thread, and the returned
    // function writes it on another, so that the window never waits for the disk. It
    // refers to nothing of the saver. Empty (the default) when this saver must be called
    // on the UI thread: then save() is called there instead.
    virtual Write prepareWrite(const QString& baseName, const QString& extension,
                               const QString& mimeType);

    // Bytes made while they are written, so that a large file is never held whole: called
    // once with `put`, which takes the next piece of the file.
    using Put = std::function<void(std::string_view piece)>;
    using Pieces = std::function<void(const Put& put)>;
    using WritePieces = std::function<QString(const Pieces& pieces)>;
    // As prepareWrite, for a file written piece by piece on another thread. Empty (the
    // default) when this saver cannot: then the caller makes the bytes and uses the above.
    virtual WritePieces prepareWritePieces(const QString& baseName, const QString& extension,
                                           const QString& mimeType);
};

// The system's open-file dialog (native on Windows), filtered to the extension. The chosen
// files are returned by path, unread, so that a large file is read only when its turn
// comes and off the UI thread. Remembers the folder of the last choice for this run.
class SystemFilePicker : public FilePicker {
public:
    std::optional<QList<PickedFile>> pickFiles(QWidget* parent, const QString& extension) override;
    // The files as the dialog returns them: in order, named and located, unread.
    static QList<PickedFile> filesAt(const QStringList& paths);
};

// Saves into a folder given by `location` (QStandardPaths' Downloads folder by default),
// creating the folder when it is known but missing.
class DownloadsFileSaver : public FileSaver {
public:
    using Location = std::function<QString()>;
    explicit DownloadsFileSaver(Location location = {});
    QString save(const QString& baseName, const QByteArray& bytes, const QString& extension,
                 const QString& mimeType) override;
    // Checks the name and creates the folder now; the function writes the file.
    Write prepareWrite(const QString& baseName, const QString& extension,
                       const QString& mimeType) override;
    // The same; each piece is written as it comes, and the file is flushed to the disk
    // before it replaces an earlier one.
    WritePieces prepareWritePieces(const QString& baseName, const QString& extension,
                                   const QString& mimeType) override;

private:
    Location m_location;
};

// The current implementations: the system's by default. Tests install doubles; passing
// nullptr restores the system's. The caller keeps ownership of what it installs.
FilePicker& filePicker();
void setFilePicker(FilePicker* picker);
FileSaver& fileSaver();
void setFileSaver(FileSaver* saver);

// Opens the folder that holds `filePath` in the system's file manager (QDesktopServices).
// Tests install an opener of their own so that nothing opens; an empty one restores the
// system's.
using FolderOpener = std::function<void(const QString& folderPath)>;
void openContainingFolder(const QString& filePath);
void setFolderOpener(FolderOpener opener);

}  // namespace ui
