/*
 * Runs the writing operations one at a time on a thread of its own and sends readers to the thread
 * pool. startWriter, clearAll and openStore queue jobs; loop() takes one, runJob() runs it with a
 * Writer, and its end is posted to the UI thread. m_mutex guards the queue and the stop flag,
 * m_storeMutex the store, the snapshots and m_opening, and m_activityMutex what the indicator
 * shows. Where m_mutex and m_activityMutex are held together, m_mutex comes first. Stopping is
 * cooperative: a writer meets the flag at its next checkpoint.
 */
#include "operations/operation_runner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <utility>

#include "operations/app_store.h"
#include "operations/reporter.h"

namespace ops {

QString waitingText(Kind running) {
    switch (running) {
        case Kind::Import:
            return QStringLiteral("Waiting for the import to finish\u2026");
        case Kind::AveragedBuild:
            return QStringLiteral("Waiting for the averaged data to be created\u2026");
        case Kind::Aggregation:
            return QStringLiteral("Waiting for the aggregated data to be created\u2026");
        case Kind::Open:
            return QStringLiteral("Waiting for the stored data to be opened\u2026");
        case Kind::Deletion:
            return QStringLiteral("Waiting for the deletion to finish\u2026");
        case Kind::Clear:
            break;
    }
    return QStringLiteral("Waiting for all data to be cleared\u2026");
}

QString stoppedText(Kind stopped) {
    switch (stopped) {
        case Kind::Import:
            return QStringLiteral("The import was stopped because all data was cleared.");
        case Kind::AveragedBuild:
            return QStringLiteral(
                "Creating averaged data was stopped because all data was cleared.");
        case Kind::Aggregation:
            return QStringLiteral(
                "Creating aggregated data was stopped because all data was cleared.");
        case Kind::Deletion:
            return QStringLiteral("The deletion was stopped because all data was cleared.");
        case Kind::Open:  // never stopped: a clear waits for it
        case Kind::Clear:
            break;
    }
    return QStringLiteral("Clearing was stopped because all data was cleared again.");
}

// ---- Writer -----------------------------------------------------------------------------

void Writer::checkpoint() { m_runner.batchBoundary(m_kind); }

void Writer::commit(const std::function<void(store::Store&)>& write) {
    // Checked before the store is locked: a stopped writer leaves with nothing of this batch
    // written, and a hook that blocks in the checkpoint does not keep others from the store.
    checkpoint();
    withStore(write);
}

void Writer::withStore(const std::function<void(store::Store&)>& use) {
    // Held for the whole of `use`, so a long callback also keeps snapshots waiting.
    std::lock_guard lock(m_runner.m_storeMutex);
    use(appStore());
}

Snapshot Writer::snapshot(const char* box, store::BoxType type) {
    std::lock_guard lock(m_runner.m_storeMutex);
    // Does not wait for the opening as takeSnapshot does: the open is a job of this same thread,
    // so a writer that waited for it would block it for good.
    return m_runner.snapshotLocked(box, type, BoxOpening::OpenIfClosed);
}

void Writer::progress(qint64 done, qint64 total, const QString& detail) {
    m_runner.setActivity([&](Activity& a) {
        a.done = done;
        a.total = total;
        a.detail = detail;
    });
}

void Writer::message(const QString& text, ui::MessageAction action, const QString& tag) {
    m_runner.postMessage(m_context, text, std::move(action), tag);
}

void Writer::note(ui::Note note) {
    // The context is copied into the function, because the Writer is a local of runJob() and may
    // be gone when the UI thread gets there.
    m_runner.post([context = m_context, note = std::move(note)] { reportNote(context, note); });
}

void Writer::failure(const QString& text, ui::MessageAction action) {
    m_runner.post([context = m_context, text, action = std::move(action)] {
        reportFailure(context, text, action);
    });
}

void Writer::withdraw(const QString& tag) {
    m_runner.post([context = m_context, tag] { withdrawReports(context, tag); });
}

// ---- Runner -----------------------------------------------------------------------------

Runner::Runner() {
    // Started in the body, when the other members exist, since loop() uses the mutex and the queue
    // at once.
    m_thread = std::thread([this] {
        runInBackground();
        loop();
    });
}

Runner::~Runner() {
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // Makes a running writer leave at its next checkpoint; otherwise the join below would last
        // until its work is complete.
        m_stopRunning = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    // An open dropped with the queue would leave m_opening set and its waiters asleep.
    releaseOpenWaiters();
}

Runner& runner() {
    // Lives until the application object goes: its thread must end before the store does.
    static Runner* instance = [] {
        // The runner belongs to the thread that makes this first call, and post() delivers there,
        // so the first call has to come from the UI thread.
        auto* r = new Runner;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            r->setParent(app);
            QObject::connect(app, &QCoreApplication::aboutToQuit, r, &Runner::stopAll);
        }
        return r;
    }();
    return *instance;
}

void runOnPool(std::function<void()> work) {
    QThreadPool::globalInstance()->start([work = std::move(work)] {
        runInBackground();
        work();
    });
}

void Runner::startWriter(Kind kind, QWidget* context, Work work, Done done) {
    // Settled before the job joins the queue, or a job alone in it would be told to wait for
    // itself. The running writer is named first, else the one at the front.
    std::optional<Kind> busyWith;
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            busyWith = m_running;
        else if (!m_queue.empty())
            busyWith = m_queue.front().kind;
        m_queue.push_back(Job{kind, QPointer<QWidget>(context), std::move(work), std::move(done)});
        // Still under m_mutex, so loop() cannot take the job and look for its kind in the waiting
        // list before it is there.
        std::lock_guard activityLock(m_activityMutex);
        m_activity.waiting.push_back(kind);
    }
    if (busyWith) report(QPointer<QWidget>(context), waitingText(*busyWith));
    emit activityChanged();
    m_wake.notify_all();
}

void Runner::clearAll(QWidget* context, Work reset, Done done) {
    // Collects the removed jobs so that their callbacks run after the locks are released and may
    // call the runner again.
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        // Every queued writer goes, except a clear (running it again changes nothing) and
        // the start-up open (there is nothing to clear before it).
        const auto kept = [](Kind k) { return k == Kind::Clear || k == Kind::Open; };
        for (Job& job : m_queue) {
            if (!kept(job.kind)) dropped.push_back(std::move(job));
        }
        // Removes the jobs just moved from; their kind is still readable after the move. With an
        // import running and an averaged build and a deletion queued, only the new clear is left
        // in the queue and the import is told to stop.
        std::erase_if(m_queue, [&](const Job& job) { return !kept(job.kind); });
        if (m_running && !kept(*m_running)) m_stopRunning = true;
        m_queue.push_back(
            Job{Kind::Clear, QPointer<QWidget>(context), std::move(reset), std::move(done)});
        std::lock_guard activityLock(m_activityMutex);
        std::erase_if(m_activity.waiting, [&](Kind k) { return !kept(k); });
        m_activity.waiting.push_back(Kind::Clear);
    }
    emit activityChanged();
    for (Job& job : dropped) {
        reportFailure(job.context, stoppedText(job.kind));
        if (job.done) job.done(Outcome::Stopped);
    }
    m_wake.notify_all();
}

void Runner::openStore(std::function<void(store::Store&)> open,
                       std::function<void(const QString&)> failed) {
    {
        std::lock_guard lock(m_storeMutex);
        // Set here and not in the job, so that a reader started right after this call already
        // waits.
        m_opening = true;
    }
    Work work = [this, open = std::move(open), failed = std::move(failed)](Writer& w) {
        bool stopped = false;  // the application is closing
        // Stopped must not leave the job here: the steps below have to run in either case, or
        // those waiting for the store would hang.
        try {
            w.checkpoint();  // lets a test hold the open (the hook) before it starts
        } catch (const Stopped&) {
            stopped = true;
        }
        QString error;
        {
            std::lock_guard lock(m_storeMutex);
            try {
                if (!stopped) open(appStore());
            } catch (const std::exception& e) {
                error = errorText(e);
            }
            // A failed open ends the opening too, so the waiters go on. The flag changes under the
            // lock they test it with, which keeps the notification from being missed.
            m_opening = false;
        }
        m_opened.notify_all();
        if (!error.isEmpty() && failed) post([failed, error] { failed(error); });
    };
    {
        std::lock_guard lock(m_mutex);
        // Goes to the front, because writers already queued need the opened store.
        m_queue.push_front(Job{Kind::Open, nullptr, std::move(work), {}});
        std::lock_guard activityLock(m_activityMutex);
        m_activity.waiting.insert(m_activity.waiting.begin(), Kind::Open);
    }
    emit activityChanged();
    m_wake.notify_all();
}

bool Runner::isOpening() const {
    std::lock_guard lock(m_storeMutex);
    return m_opening;
}

bool Runner::clearPending() const {
    // Asks the activity and not the queue, so a clear counts as pending until the UI thread has
    // handled its end.
    const Activity a = activity();
    return a.running == Kind::Clear ||
           std::find(a.waiting.begin(), a.waiting.end(), Kind::Clear) != a.waiting.end();
}

bool Runner::erasurePending() const {
    const Activity a = activity();
    const auto erasure = [](Kind k) { return k == Kind::Clear || k == Kind::Deletion; };
    return (a.running && erasure(*a.running)) ||
           std::any_of(a.waiting.begin(), a.waiting.end(), erasure);
}

bool Runner::finishErasuresBeforeQuit() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (!erasureQueuedLocked()) return false;
        // Queued deletions stay here, while clearAll drops them: there the clear removes their
        // data anyway, here they still have to be carried out.
        const auto kept = [](Kind k) {
            return k == Kind::Clear || k == Kind::Open || k == Kind::Deletion;
        };
        for (Job& job : m_queue) {
            if (!kept(job.kind)) dropped.push_back(std::move(job));
        }
        std::erase_if(m_queue, [&](const Job& job) { return !kept(job.kind); });
        if (m_running && !kept(*m_running)) m_stopRunning = true;
        std::lock_guard activityLock(m_activityMutex);
        std::erase_if(m_activity.waiting, [&](Kind k) { return !kept(k); });
    }
    emit activityChanged();
    // Their screens are going with the window: the writers end without a word.
    for (Job& job : dropped) {
        if (job.done) job.done(Outcome::Stopped);
    }
    // As the activity shows it: an erasure whose end has been handled here is written, and
    // one whose end is still to come here will change the activity when it comes.
    return erasurePending();
}

void Runner::stopAll() {
    bool droppedOpen = false;
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(m_mutex);
        // Remembered because a dropped open will not reset m_opening itself.
        for (const Job& job : m_queue) droppedOpen = droppedOpen || job.kind == Kind::Open;
        m_queue.clear();
        {
            std::lock_guard activityLock(m_activityMutex);
            m_activity.waiting.clear();
        }
        m_stopRunning = m_running.has_value();
        // Empty while an erasure is still running; loop() then releases the held readers when that
        // one ends.
        held = takeHeldReadersLocked();
    }
    if (droppedOpen) releaseOpenWaiters();
    for (auto& reader : held) runOnPool(std::move(reader));
}

void Runner::releaseOpenWaiters() {
    {
        std::lock_guard lock(m_storeMutex);
        m_opening = false;
    }
    m_opened.notify_all();
}

void Runner::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            if (m_quit) return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Set in the same locked step as the pop. Between the two the job would be neither
            // queued nor running, and a reader could slip past a clear.
            m_running = job.kind;
            m_stopRunning = false;
        }
        std::function<void()> finished = runJob(job);
        std::vector<std::function<void()>> held;
        {
            std::lock_guard lock(m_mutex);
            m_running.reset();
            m_stopRunning = false;
            // Has to follow the reset of m_running, or an erasure that just ended would still hold
            // its readers back.
            held = takeHeldReadersLocked();
        }
        // Only now: a screen that sees the writer end may start the next one at once, and
        // must not be told to wait for the one that ended.
        post(std::move(finished));
        for (auto& reader : held) runOnPool(std::move(reader));
    }
}

std::function<void()> Runner::runJob(Job& job) {
    const Kind kind = job.kind;
    std::uint64_t run = 0;
    setActivity([&](Activity& a) {
        // Numbers the run so that its posted end can tell whether it is late. If run 5 has started
        // before the UI thread handles the end of run 4, the numbers differ and run 5 stays on
        // show.
        run = ++m_activityRun;
        a.running = kind;
        a.done = 0;
        a.total = 0;
        a.detail.clear();
        // Removes one entry only: with two imports queued, the second is still waiting.
        const auto it = std::find(a.waiting.begin(), a.waiting.end(), kind);
        if (it != a.waiting.end()) a.waiting.erase(it);
    });
    Writer writer(*this, kind, job.context);
    Outcome outcome = Outcome::Finished;
    try {
        job.work(writer);
    } catch (const Stopped&) {
        outcome = Outcome::Stopped;
        // Posted ahead of the job's end, so the message comes before `done` is called.
        writer.failure(stoppedText(kind));
    } catch (const std::exception& e) {
        // Operations turn their errors into their own messages; this is a last guard so
        // that one fault cannot end the runner.
        qWarning().noquote() << "Operation failed:" << errorText(e);
    }
    // Whatever the snapshots held is gone from the boxes: their memory goes too.
    if (kind == Kind::Clear) forgetSnapshots();
    return [this, done = std::move(job.done), outcome, run] {
        setActivity([this, run](Activity& a) {
            if (run != m_activityRun) return;  // the next writer runs already
            a.running.reset();
            a.done = 0;
            a.total = 0;
            a.detail.clear();
        });
        // Called once the activity is cleared, so a callback that asks for it does not find its
        // own writer still running.
        if (done) done(outcome);
    };
}

void Runner::post(std::function<void()> onUiThread) {
    // Queued even when called on the UI thread, so posted functions run in the order they were
    // posted.
    QMetaObject::invokeMethod(this, std::move(onUiThread), Qt::QueuedConnection);
}

void Runner::postMessage(const QPointer<QWidget>& context, const QString& text,
                         ui::MessageAction action, const QString& tag) {
    post([context, text, action = std::move(action), tag] { report(context, text, action, tag); });
}

void Runner::setActivity(const std::function<void(Activity&)>& change) {
    {
        std::lock_guard lock(m_activityMutex);
        change(m_activity);
    }
    // Signalled after the lock is released, because a slot such as the indicator's refresh() reads
    // the activity and takes that lock itself. From other threads the signal is queued to the
    // runner's thread.
    if (QThread::currentThread() == thread())
        emit activityChanged();
    else
        QMetaObject::invokeMethod(this, &Runner::activityChanged, Qt::QueuedConnection);
}

Activity Runner::activity() const {
    std::lock_guard lock(m_activityMutex);
    return m_activity;
}

bool Runner::isIdle() const { return activity().idle(); }

bool Runner::waitUntilIdle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!isIdle()) {
        if (deadline.hasExpired()) return false;
        // The activity becomes idle through functions posted to the UI thread, so a wait there has
        // to process events; sleeping would only run into the deadline.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void Runner::setBatchHook(std::function<void(Kind)> hook) {
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

void Runner::batchBoundary(Kind kind) {
    std::function<void(Kind)> hook;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the hook runs without the lock and may block or call the runner. The flag
        // is tested afterwards, so a clear requested during the hook stops this very batch.
        hook = m_hook;
    }
    if (hook) hook(kind);
    std::lock_guard lock(m_mutex);
    if (m_stopRunning) throw Stopped();
}

bool Runner::onRunnerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

bool Runner::tryWithStore(const std::function<void(store::Store&)>& use) {
    // Does not wait: when the store is in use or still opening, `use` is not run and the caller
    // gets false.
    std::unique_lock lock(m_storeMutex, std::try_to_lock);
    if (!lock.owns_lock() || m_opening) return false;
    use(appStore());
    return true;
}

void Runner::forgetSnapshots() {
    std::lock_guard lock(m_storeMutex);
    m_snapshots.clear();
}

void Runner::withOpenedStore(const std::function<void(store::Store&)>& use) {
    std::unique_lock lock(m_storeMutex);
    // Waiting releases m_storeMutex, which the opening job needs. On the runner's own thread this
    // would not end during an opening, as the open has to run there.
    m_opened.wait(lock, [this] { return !m_opening; });
    use(appStore());
}

Snapshot Runner::takeSnapshot(const char* box, store::BoxType type, BoxOpening opening) {
    std::unique_lock lock(m_storeMutex);
    m_opened.wait(lock, [this] { return !m_opening; });
    return snapshotLocked(box, type, opening);
}

// A box's values are copied (as shared records) once per change, by whoever asks first;
// later readers share that copy until the box's generation moves on.
Snapshot Runner::snapshotLocked(const char* box, store::BoxType type, BoxOpening opening) {
    const store::Box& b = opening == BoxOpening::OpenIfClosed ? ensureBoxOpen(appStore(), box, type)
                                                              : appStore().box(box, type);
    const std::string& name = b.name();
    auto it = std::find_if(m_snapshots.begin(), m_snapshots.end(),
                           [&](const auto& entry) { return entry.first == name; });
    if (it == m_snapshots.end()) it = m_snapshots.insert(m_snapshots.end(), {name, Cached{}});
    Cached& c = it->second;
    if (!c.values || c.generation != b.generation()) {
        // Marked current only once the copy is whole: a copy that throws leaves the entry
        // stale, to be taken again.
        const std::uint64_t generation = b.generation();
        // Replaces the shared pointer and leaves the old vector alone: after a change from
        // generation 7 to 8 the next caller gets a new copy, while a reader still holding the one
        // from 7 goes on with it unchanged.
        c.values = std::make_shared<const std::vector<store::Value>>(b.values());
        c.generation = generation;
    }
    return c.values;
}

bool Runner::erasureQueuedLocked() const {
    // The caller holds m_mutex. Unlike erasurePending(), this stops counting an erasure as soon as
    // loop() has reset m_running, before the UI thread hears of its end.
    const auto erasure = [](Kind k) { return k == Kind::Clear || k == Kind::Deletion; };
    return (m_running && erasure(*m_running)) ||
           std::any_of(m_queue.begin(), m_queue.end(),
                       [&](const Job& job) { return erasure(job.kind); });
}

bool Runner::clearQueuedLocked() const {
    return m_running == Kind::Clear ||
           std::any_of(m_queue.begin(), m_queue.end(),
                       [](const Job& job) { return job.kind == Kind::Clear; });
}

void Runner::startReader(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        // Confirmed before this reader started: it must not see what the clear or the
        // deletion removes.
        if (erasureQueuedLocked() && !m_quit) {
            // Kept until loop() or stopAll() releases it. After m_quit the loop no longer would,
            // which is why the test above then lets the reader go straight to the pool.
            m_afterClear.push_back(std::move(work));
            return;
        }
    }
    runOnPool(std::move(work));
}

std::vector<std::function<void()>> Runner::takeHeldReadersLocked() {
    // With a deletion and a clear both queued, the end of the first releases nothing; the readers
    // wait for the second as well.
    if (erasureQueuedLocked()) return {};
    return std::exchange(m_afterClear, {});
}

void Runner::readerStarted(const QString& label) {
    if (!label.isEmpty()) setActivity([&](Activity& a) { a.reading.append(label); });
}

void Runner::readerEnded(const QString& label) {
    // Takes out a single entry, so of two readers with the same label one stays on show until it
    // ends too.
    if (!label.isEmpty()) setActivity([&](Activity& a) { a.reading.removeOne(label); });
}

}  // namespace ops
