#pragma once
// The one way operations run.
//
// Writers (import, averaged build, aggregation, Clear All Data) run one at a time, in the
// order the user started them, on the runner's own thread; the store is touched only
// there and by readers taking snapshots, both under one lock. The UI thread never waits
// on that lock: it starts work and applies results.
//
// Clear All Data wins: once confirmed, waiting writers are dropped and the running one
// stops at its next batch; the reset runs before any writer started after it, and every
// reader started after it reads the boxes as the reset leaves them. A reader started while
// a confirmed deletion waits or runs reads after it too.
//
// Readers (charts, pickers, tables, exports) get an immutable snapshot of a box's
// committed values, shared rather than copied: a batch is either wholly in it or not.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "operations/background_thread.h"
#include "operations/error_text.h"
#include "store/store.h"
#include "ui/message_bar.h"
#include "ui/note_panel.h"

namespace ops {

// Open: start-up loading the boxes, ahead of every other writer.
enum class Kind { Import, AveragedBuild, Aggregation, Clear, Open, Deletion };

// How a writer ended.
enum class Outcome {
    Finished,  // ran to its end (its own messages say how it went)
    Stopped,   // stopped at a batch boundary, or dropped while waiting, by Clear All Data
};

// Thrown at a batch boundary of a writer once all data is being cleared. Not a
// std::exception, so that an operation's own error handling lets it pass to the runner.
struct Stopped {};

// Whether a reader opens a box that is not open, or fails with the store's error.
enum class BoxOpening { MustBeOpen, OpenIfClosed };

// The committed values of one box in key order, never changed once published.
using Snapshot = std::shared_ptr<const std::vector<store::Value>>;

// "Waiting for the import to finish…" and the like, naming the writer that runs.
QString waitingText(Kind running);
// "The import was stopped because all data was cleared." and the like.
QString stoppedText(Kind stopped);

class Runner;

// Handed to a writer's work; used on the runner's thread only.
class Writer {
public:
    Kind kind() const { return m_kind; }
    // The screen that started the writer (gone once it was closed).
    QPointer<QWidget> context() const { return m_context; }

    // A batch boundary: throws Stopped when all data is being cleared (the test hook
    // runs first). Writers call it between pieces of work that write nothing.
    void checkpoint();
    // One committed batch: a checkpoint, then `write` under the store lock. Readers see
    // the boxes either before or after the whole batch.
    void commit(const std::function<void(store::Store&)>& write);
    // `use` under the store lock, without a batch boundary: for work that writes nothing
    // (room made ahead of the writes).
    void withStore(const std::function<void(store::Store&)>& use);
    // The committed values of `box` (opened as `type` when it is not open yet).
    Snapshot snapshot(const char* box, store::BoxType type = std::nullopt);

    // Progress of this writer: `done` of `total` (total 0: amount unknown), and a short
    // text for the indicator ("12,000 rows stored").
    void progress(qint64 done, qint64 total, const QString& detail = {});
    // A message for the screen that started the writer, by the reporter's rule, with an
    // optional action (run on the UI thread) and tag.
    void message(const QString& text, ui::MessageAction action = {}, const QString& tag = {});
    // A note kept on the screen that started the writer (reportNote).
    void note(ui::Note note);
    // A failure: shown wherever the user is, also once the screen was left (reportFailure).
    void failure(const QString& text, ui::MessageAction action = {});
    // Withdraws this writer's messages with `tag` that have not had their time yet.
    void withdraw(const QString& tag);

private:
    friend class Runner;
    Writer(Runner& runner, Kind kind, QPointer<QWidget> context)
        : m_runner(runner), m_kind(kind), m_context(std::move(context)) {}
    Runner& m_runner;
    Kind m_kind;
    QPointer<QWidget> m_context;
};

// What runs now, for the progress indicator (UI thread).
struct Activity {
    std::optional<Kind> running;
    qint64 done = 0;
    qint64 total = 0;  // 0 when the amount is not known
    QString detail;
    std::vector<Kind> waiting;  // writers queued behind the running one, in order
    QStringList reading;        // labels of the labelled readers (exports) under way
    bool idle() const { return !running && waiting.empty() && reading.isEmpty(); }
};

class Runner : public QObject {
    Q_OBJECT
public:
    Runner();
    ~Runner() override;

    using Work = std::function<void(Writer&)>;
    using Done = std::function<void(Outcome)>;

    // Queues a writer behind every writer started before it. When it has to wait, the
    // screen `context` is told so. `done` runs on the UI thread once it has ended or has
    // been dropped (after the messages it sent).
    void startWriter(Kind kind, QWidget* context, Work work, Done done = {});
    // Clear All Data: drops the waiting writers, stops the running one at its next batch
    // and runs `reset` before any writer started later.
    void clearAll(QWidget* context, Work reset, Done done = {});

    // Start-up: `open` runs on the runner's thread ahead of every writer, holding the
    // store; readers that want a snapshot meanwhile wait until it is done. When it throws,
    // `failed` gets the error's text on the UI thread. Clear All Data does not drop it.
    void openStore(std::function<void(store::Store&)> open,
                   std::function<void(const QString&)> failed);
    // Whether a start-up open is queued or running.
    bool isOpening() const;

    // Whether a confirmed Clear All Data waits or runs (as the activity shows it, so false
    // only once its messages are out). UI thread.
    bool clearPending() const;
    // Whether a confirmed Clear All Data or deletion waits or runs, as clearPending().
    bool erasurePending() const;
    // Leaving the application while a clear or a deletion is confirmed: the writers that
    // wait are dropped and the running one stops at its next batch, except the start-up
    // open, the clears and the deletions, which finish. True while erasurePending(): its
    // end changes the activity. UI thread.
    bool finishErasuresBeforeQuit();

    // Runs `work` on a pool thread with the committed snapshot of `box` and hands its
    // result to `apply` on the UI thread, or the error's text to `fail` (a box that is not
    // open or cannot be opened, or `work` throwing). Neither is called once `context` is
    // gone. A non-empty `label` is shown by the progress indicator while the reader runs.
    // Started while a Clear All Data waits or runs, it reads after the clear.
    template <class Result>
    void read(QObject* context, const char* box, store::BoxType type,
              std::function<Result(const std::vector<store::Value>&)> work,
              std::function<void(Result)> apply, std::function<void(const QString&)> fail,
              const QString& label = {}, BoxOpening opening = BoxOpening::MustBeOpen);

    // As read(), but `work` gets the store itself, under the store lock, on a pool thread:
    // for a short look at a box that a snapshot of its values cannot give (its keys).
    // `work` must not write.
    template <class Result>
    void readStore(QObject* context, std::function<Result(store::Store&)> work,
                   std::function<void(Result)> apply, std::function<void(const QString&)> fail);

    Activity activity() const;
    bool isIdle() const;
    // Waits until nothing runs or waits (tests and shutdown only; false after `ms`).
    bool waitUntilIdle(int ms);

    // Test seam: called on the runner's thread at every batch boundary of a writer,
    // before the stop check. A test may block in it until it releases the writer.
    void setBatchHook(std::function<void(Kind)> hook);

    // Leaving the application: what waits is dropped, what runs stops at its next batch.
    void stopAll();

    // Snapshots taken so far are forgotten (the store was reopened elsewhere).
    void forgetSnapshots();

    // Whether the caller runs on the runner's thread (writers hold the store there).
    bool onRunnerThread() const;
    // Runs `use` with the store when nothing holds it now, and says whether it ran; never
    // waits (the UI thread may ask). Not on the runner's thread.
    bool tryWithStore(const std::function<void(store::Store&)>& use);

signals:
    void activityChanged();

private:
    friend class Writer;
    struct Job {
        Kind kind;
        QPointer<QWidget> context;
        Work work;
        Done done;
    };
    // Whether a clear is queued or runs; m_mutex held.
    bool clearQueuedLocked() const;
    // Whether a clear or a deletion is queued or runs; m_mutex held.
    bool erasureQueuedLocked() const;
    // Starts a reader's work on the pool, or after the clear when one is queued or runs.
    void startReader(std::function<void()> work);
    // The readers held back for a clear, once no clear is left; m_mutex held.
    std::vector<std::function<void()>> takeHeldReadersLocked();
    struct Cached {
        std::uint64_t generation = 0;  // of the box when `values` was taken
        Snapshot values;
    };

    void loop();
    // Runs a writer; returns what the UI thread does at its end, to be posted once the
    // runner is free.
    std::function<void()> runJob(Job& job);
    void post(std::function<void()> onUiThread);
    void postMessage(const QPointer<QWidget>& context, const QString& text,
                     ui::MessageAction action = {}, const QString& tag = {});
    void setActivity(const std::function<void(Activity&)>& change);
    void batchBoundary(Kind kind);
    Snapshot snapshotLocked(const char* box, store::BoxType type, BoxOpening opening);
    Snapshot takeSnapshot(const char* box, store::BoxType type, BoxOpening opening);
    // Runs `use` with the store once the start-up open is done, under the store lock.
    void withOpenedStore(const std::function<void(store::Store&)>& use);
    void readerStarted(const QString& label);
    void readerEnded(const QString& label);
    // Readers waiting for an open that will not run any more go on (and find no box).
    void releaseOpenWaiters();

    // Queue and stop flag.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    std::optional<Kind> m_running;  // the writer on the runner's thread
    bool m_stopRunning = false;
    bool m_quit = false;
    std::function<void(Kind)> m_hook;
    // Readers started while a clear or a deletion was confirmed, run once none is left.
    std::vector<std::function<void()>> m_afterClear;

    // The store and the snapshots; held by a writer for one batch, by a reader while it
    // takes a snapshot.
    mutable std::mutex m_storeMutex;
    std::vector<std::pair<std::string, Cached>> m_snapshots;
    // Set while a start-up open is queued or running; readers wait on m_opened.
    bool m_opening = false;
    std::condition_variable m_opened;

    mutable std::mutex m_activityMutex;
    Activity m_activity;
    // Counts the writers the activity has shown running: a writer's late end does not
    // hide the one that runs after it.
    std::uint64_t m_activityRun = 0;

    std::thread m_thread;
};

// The one runner of the application (created on first use, on the UI thread).
Runner& runner();

// Runs `work` on the thread pool, in the background (below), kept out of the template so that
// Qt Concurrent stays out of this header.
void runOnPool(std::function<void()> work);

template <class Result>
void Runner::read(QObject* context, const char* box, store::BoxType type,
                  std::function<Result(const std::vector<store::Value>&)> work,
                  std::function<void(Result)> apply, std::function<void(const QString&)> fail,
                  const QString& label, BoxOpening opening) {
    QPointer<QObject> target(context);
    readerStarted(label);
    startReader([this, target, box, type, opening, work = std::move(work), apply = std::move(apply),
                 fail = std::move(fail), label] {
        std::optional<Result> result;
        QString error;
        try {
            const Snapshot values = takeSnapshot(box, type, opening);
            result.emplace(work(*values));
        } catch (const std::exception& e) {
            error = errorText(e);
        }
        auto shared = std::make_shared<std::optional<Result>>(std::move(result));
        post([this, target, shared, error, apply, fail, label] {
            readerEnded(label);
            if (!target) return;
            if (*shared)
                apply(std::move(**shared));
            else
                fail(error);
        });
    });
}

template <class Result>
void Runner::readStore(QObject* context, std::function<Result(store::Store&)> work,
                       std::function<void(Result)> apply,
                       std::function<void(const QString&)> fail) {
    QPointer<QObject> target(context);
    startReader(
        [this, target, work = std::move(work), apply = std::move(apply), fail = std::move(fail)] {
            std::optional<Result> result;
            QString error;
            try {
                withOpenedStore([&](store::Store& s) { result.emplace(work(s)); });
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
                if (error.isEmpty()) error = QStringLiteral("Unknown error.");
            }
            auto shared = std::make_shared<std::optional<Result>>(std::move(result));
            post([target, shared, error, apply, fail] {
                if (!target) return;
                if (*shared)
                    apply(std::move(**shared));
                else
                    fail(error);
            });
        });
}

}  // namespace ops
