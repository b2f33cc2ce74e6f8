#pragma once
// The test doubles of ui's dialog seams (the open-file dialog, the saver into Downloads, the
// modal questions and notices), and the guard that installs one for as long as it lives.
// Header-only and for the Qt test programs alone: it brings in Qt Widgets through ui/.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialogs.h"
#include "ui/file_dialogs.h"

namespace testsupport {

inline void install(ui::FilePicker* picker) { ui::setFilePicker(picker); }
inline void install(ui::FileSaver* saver) { ui::setFileSaver(saver); }
inline void install(ui::Dialogs* dialogs) { ui::setDialogs(dialogs); }

// A double (or a real implementation) that is installed as the current one of its seam
// while it lives; once it is gone, the system's implementation is back. Takes the arguments
// of `Double`'s constructor. A test installs one double of a seam at a time.
template <class Double>
class Installed : public Double {
public:
    template <class... Args>
    explicit Installed(Args&&... args) : Double(std::forward<Args>(args)...) {
        install(static_cast<Double*>(this));
    }
    ~Installed() override { install(static_cast<Double*>(nullptr)); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

// Answers the open-file dialog: each pick takes the next queued answer or, when none is
// queued, the standing answer `files` (by default the user cancels). Keeps what each pick
// asked for.
class FakeFilePicker : public ui::FilePicker {
public:
    using Answer = std::optional<QList<ui::PickedFile>>;  // std::nullopt: the user cancels

    std::optional<QList<ui::PickedFile>> pickFiles(QWidget*, const QString& extension) override {
        extensions << extension;
        if (!error.empty()) throw std::runtime_error(error);
        return queued.isEmpty() ? files : queued.takeFirst();
    }

    // One file of these bytes, as an answer.
    static Answer file(const QString& name, const QByteArray& bytes) {
        return QList<ui::PickedFile>{{name, bytes}};
    }
    void queueFile(const QString& name, const QByteArray& bytes) {
        queued.append(file(name, bytes));
    }

    QList<Answer> queued;
    Answer files;
    std::string error;       // when set, every pick fails with it, as a broken dialog does
    QStringList extensions;  // of every pick, in order
};

// Keeps the saved files in memory and names them "/downloads/<name>"; fails like a missing
// Downloads folder when `fail` is set. Every CSV export must start with the UTF-8 byte-order
// mark: `files` holds what follows it, which is what exports wrote before the mark was
// added, and `written` the whole file.
class RecordingSaver : public ui::FileSaver {
public:
    // Answers prepareWrite: a write made ready on the UI thread and run wherever the caller
    // runs it. Unset (the default), the saver must be called on the UI thread.
    using Prepare = std::function<Write(const QString& baseName, const QString& extension)>;

    QString save(const QString& baseName, const QByteArray& bytes, const QString& extension,
                 const QString& mimeType) override {
        ++saves;
        // The saver (like the real one) is not thread-safe: every export saves on the UI thread.
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) ++savesOffUiThread;
        if (fail) throw std::runtime_error("Exception: The path was found null or empty");
        const QString name = baseName + u'.' + extension;
        // Every CSV export starts with the mark; pictures are saved through here as well.
        const bool csv = extension == QLatin1String("csv");
        if (csv) {
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"))
                << name.toStdString() << " has no byte-order mark";
        }
        written[name] = bytes;
        files[name] = csv && bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
        lastMimeType = mimeType;
        return QStringLiteral("/downloads/") + name;
    }
    Write prepareWrite(const QString& baseName, const QString& extension, const QString&) override {
        return prepare ? prepare(baseName, extension) : Write();
    }

    bool fail = false;
    Prepare prepare;
    int saves = 0;  // calls of save()
    int savesOffUiThread = 0;
    std::map<QString, QByteArray> files;
    std::map<QString, QByteArray> written;
    QString lastMimeType;
};

// Answers every confirmation with the preset answer and closes every notice at once,
// keeping what was asked. `whileShown`, when set, runs where the dialog would be up.
class PresetDialogs : public ui::Dialogs {
public:
    explicit PresetDialogs(bool preset = false) : answer(preset) {}
    bool confirm(QWidget*, const ui::Confirmation& c) override {
        asked.push_back(c);
        if (whileShown) whileShown();
        return answer;
    }
    void inform(QWidget*, const ui::Notice& n) override {
        notices.push_back(n);
        if (whileShown) whileShown();
    }

    bool answer;
    std::vector<ui::Confirmation> asked;
    std::vector<ui::Notice> notices;
    std::function<void()> whileShown;
};

}  // namespace testsupport
