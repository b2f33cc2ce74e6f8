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

// A saver whose two ways of saving are watched: save() on the calling thread, or a write
// prepared on the UI thread and run wherever the exporter runs it.
class WatchedSaver : public ui::FileSaver {
public:
    enum class Mode { WritesElsewhere, UiThreadOnly, PrepareFails, WriteFails };
    explicit WatchedSaver(Mode mode) : m_mode(mode) { ui::setFileSaver(this); }
    ~WatchedSaver() override { ui::setFileSaver(nullptr); }

    QString save(const QString& baseName, const QByteArray& bytes, const QString& extension,
                 const QString&) override {
        saveOnUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++saves;
        written = bytes;
        return QStringLiteral("/saved/") + baseName + u'.' + extension;
    }
    Write prepareWrite(const QString& baseName, const QString& extension, const QString&) override {
        ++prepared;
        if (m_mode == Mode::UiThreadOnly) return {};
        if (m_mode == Mode::PrepareFails) throw std::runtime_error("no Downloads folder");
        const QString path = QStringLiteral("/written/") + baseName + u'.' + extension;
        // Captures only its own state, as a real write must.
        auto state = m_state;
        const bool fails = m_mode == Mode::WriteFails;
        return [path, state, fails](const QByteArray& bytes) {
            state->onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            state->bytes = bytes;
            if (fails) throw std::runtime_error("the disk is full");
            return path;
        };
    }

    struct WriteState {
        bool onUiThread = true;
        QByteArray bytes;
    };
    int saves = 0;
    int prepared = 0;
    bool saveOnUiThread = false;
    QByteArray written;
    std::shared_ptr<WriteState> m_state = std::make_shared<WriteState>();

private:
    Mode m_mode;
};

class FileExporterSaving : public dataset_test::StoreTest {};

TEST_F(FileExporterSaving, WritesWhereTheSaverAllowsAndReportsEachOutcome) {
    using Mode = WatchedSaver::Mode;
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
        {"saver for the UI thread", Mode::UiThreadOnly, "Done\n/saved/export.csv", 1, false},
        {"no folder", Mode::PrepareFails, "Failed: no Downloads folder", 0, false},
        {"full disk", Mode::WriteFails, "Failed: the disk is full", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedSaver saver(c.mode);
        bool finished = false;
        const QString message = runUntilMessage([&] {
            FileExporter::saveAndReport(m_page, "a,\xC3\xA9\r\n", QStringLiteral("export.CSV"),
                                        QStringLiteral("Done"), QStringLiteral("Failed: "),
                                        [&] { finished = true; });
        });
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(student_test::waitUntil([&] { return finished; }));
        EXPECT_EQ(saver.prepared, 1);
        EXPECT_EQ(saver.saves, c.saves);
        if (c.saves > 0) {
            EXPECT_TRUE(saver.saveOnUiThread);
            EXPECT_EQ(saver.written, expected);
        }
        if (c.writtenOffUi) {
            EXPECT_FALSE(saver.m_state->onUiThread);
            EXPECT_EQ(saver.m_state->bytes, expected);
        }
    }
}

}  // namespace
