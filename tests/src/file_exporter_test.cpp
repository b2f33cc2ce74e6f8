// How an export's file is written: off the UI thread where the saver allows it, on it
// where a saver must be called there, and how each failure reaches the screen.
#include "operations/file_exporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <stdexcept>

#include "dataset_test_support.h"
#include "student_test_support.h"

namespace {

// How the saver answers: whether a write may be made ready for another thread, and where
// it fails.
enum class Mode { WritesElsewhere, UiThreadOnly, PrepareFails, WriteFails, WriteFailsWithoutText };

// An error that carries no text of its own.
struct SilentError : std::exception {
    const char* what() const noexcept override { return ""; }
};

// What the prepared write saw. Shared with the write, which refers to nothing of the saver.
struct WriteState {
    int prepared = 0;
    bool onUiThread = true;
    QByteArray bytes;
};

// The saver's two ways of saving are watched: save() on the calling thread (the recording
// saver's own), or a write made ready on the UI thread and run wherever the exporter runs it.
testsupport::RecordingSaver::Prepare watchedPrepare(Mode mode,
                                                    const std::shared_ptr<WriteState>& state) {
    return [mode, state](const QString& baseName, const QString& extension) {
        ++state->prepared;
        if (mode == Mode::UiThreadOnly) return ui::FileSaver::Write();
        if (mode == Mode::PrepareFails) throw std::runtime_error("no Downloads folder");
        const QString path = QStringLiteral("/written/") + baseName + u'.' + extension;
        return ui::FileSaver::Write([path, state, mode](const QByteArray& bytes) {
            state->onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            state->bytes = bytes;
            if (mode == Mode::WriteFails) throw std::runtime_error("the disk is full");
            if (mode == Mode::WriteFailsWithoutText) throw SilentError();
            return path;
        });
    };
}

class FileExporterSaving : public dataset_test::StoreTest {};

TEST_F(FileExporterSaving, WritesWhereTheSaverAllowsAndReportsEachOutcome) {
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") + "a,\xC3\xA9\r\n";
    struct Case {
        const char* name;
        Mode mode;
        QString message;
        int saves;          // calls of save() (on the UI thread)
        bool writtenOffUi;  // the prepared write ran on another thread
    };
    const Case cases[] = {
        {"system-like saver", Mode::WritesElsewhere, "Done\n/written/export.csv", 0, true},
        {"saver for the UI thread", Mode::UiThreadOnly, "Done\n/downloads/export.csv", 1, false},
        {"no folder", Mode::PrepareFails, "Failed: no Downloads folder", 0, false},
        {"full disk", Mode::WriteFails, "Failed: the disk is full", 0, true},
        // Never reported as saved for want of a text.
        {"error without text", Mode::WriteFailsWithoutText, "Failed: Unknown error.", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Installed<testsupport::RecordingSaver> saver;
        const auto state = std::make_shared<WriteState>();
        saver.prepare = watchedPrepare(c.mode, state);
        bool finished = false;
        const QString message = runUntilMessage([&] {
            FileExporter::saveAndReport(m_page, "a,\xC3\xA9\r\n", QStringLiteral("export.CSV"),
                                        QStringLiteral("Done"), QStringLiteral("Failed: "),
                                        [&] { finished = true; });
        });
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(waitFor([&] { return finished; }));
        EXPECT_EQ(state->prepared, 1);
        EXPECT_EQ(saver.saves, c.saves);
        if (c.saves > 0) {
            EXPECT_EQ(saver.savesOffUiThread, 0);
            EXPECT_EQ(saver.written[QStringLiteral("export.csv")], expected);
        }
        if (c.writtenOffUi) {
            EXPECT_FALSE(state->onUiThread);
            EXPECT_EQ(state->bytes, expected);
        }
    }
}

}  // namespace
