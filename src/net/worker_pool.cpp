/*
 * Runs callers' work on threads of one process-wide pool while the caller's window thread keeps
 * serving events. start makes an Entry and launches a thread that runs the work, marks the entry
 * done under its mutex and posts a queued call through the relay object; that call quits whatever
 * event loop the caller registered with set_waiting. Callers hand an entry back with release, and
 * start and release both join and drop released entries that have ended. stop_all cancels every
 * entry, joins them, quits loops still waiting, drops the relay and posts one empty event.
 * run_while_serving chains start, a local loop, a blocking wait if that loop ended early, and
 * release.
 */
#include "net/worker_pool.h"

#include "platform/curl_handles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace sonivane::net {

namespace {

// Held by the pool's list and the caller's handle, and weakly by the thread's wake-up post; the
// thread calls end() through a raw pointer, which stays valid because the pool drops an entry only
// after joining its thread.
class Entry : public PooledWorker {
public:
    explicit Entry(platform::CancelToken cancel) : cancel(std::move(cancel)) {}

    bool finished() const override { return done.load(); }
    bool wait_finished(std::chrono::milliseconds limit) override
    {
        std::unique_lock lock(done_mutex);
        // The predicate is checked under done_mutex, so a notify that came before the wait, or a
        // spurious wake-up, cannot make it sleep past the end.
        return done_signal.wait_for(lock, limit, [this] { return done.load(); });
    }
    void set_waiting(QEventLoop* loop) override { waiting = loop; }

    // The work has returned.
    void end()
    {
        {
            // Storing under the mutex keeps a waiter from checking the flag, missing the store and
            // then sleeping through the notify.
            const std::lock_guard lock(done_mutex);
            done.store(true);
        }
        done_signal.notify_all();
    }

    std::thread thread;
    platform::CancelToken cancel;
    std::atomic<bool> done{false};
    std::mutex done_mutex;
    std::condition_variable done_signal;
    // Set by release; an entry is joined and dropped only once it is both released and finished.
    bool released = false;        // guarded by the pool's mutex
    QPointer<QEventLoop> waiting; // touched on the window thread only
};

class WorkerPool {
public:
    static WorkerPool& instance()
    {
        static WorkerPool pool;
        return pool;
    }

    ~WorkerPool() { stop_all(); }

    QObject* relay()
    {
        const std::lock_guard lock(m_mutex);
        if (!m_relay) {
            m_relay = std::make_unique<QObject>();
        }
        return m_relay.get();
    }

    std::shared_ptr<PooledWorker> start(std::function<void()> work, platform::CancelToken cancel)
    {
        auto entry = std::make_shared<Entry>(std::move(cancel));
        QObject* wake = relay();
        const std::weak_ptr<Entry> weak = entry;
        // The wake-up post holds only a weak reference, so an entry already released and reaped
        // gets no quit; stop_all drops the relay only after joining the threads it took.
        entry->thread = std::thread([work = std::move(work), weak, wake, ended = entry.get()] {
            work();
            ended->end();
            QMetaObject::invokeMethod(
                wake,
                [weak] {
                    if (const std::shared_ptr<Entry> ended = weak.lock(); ended && ended->waiting) {
                        ended->waiting->quit();
                    }
                },
                Qt::QueuedConnection);
        });
        // The entry is listed only after its thread started; reaping here keeps threads released
        // earlier that have since ended from piling up in the list.
        const std::lock_guard lock(m_mutex);
        reap_finished();
        m_entries.push_back(entry);
        return entry;
    }

    // The waiting loop is cleared first so no later wake-up quits a loop the caller may reuse; an
    // unfinished worker is only cancelled here and is joined by a later start, release or stop_all
    // once it ends.
    void release(const std::shared_ptr<PooledWorker>& worker)
    {
        auto* released = static_cast<Entry*>(worker.get());
        released->waiting = nullptr;
        const std::lock_guard lock(m_mutex);
        released->released = true;
        if (!released->finished()) {
            released->cancel.cancel();
        }
        reap_finished();
    }

    void stop_all()
    {
        // Taking the whole list under the lock lets the joins below run without the pool's mutex
        // held.
        std::list<std::shared_ptr<Entry>> all;
        {
            const std::lock_guard lock(m_mutex);
            all.swap(m_entries);
        }
        // Every worker is cancelled before the first join, so they stop side by side rather than
        // one after another.
        for (const std::shared_ptr<Entry>& entry : all) {
            entry->cancel.cancel();
        }
        for (const std::shared_ptr<Entry>& entry : all) {
            entry->thread.join();
            // Its caller, if it still waits, wakes to a worker that ended.
            if (entry->waiting) {
                entry->waiting->quit();
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            // A later relay() call makes a fresh relay.
            m_relay.reset();
        }
        // The workers' own wake-up calls went with the relay: one event
        // wakes any wait still sleeping for them.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                application, [] {}, Qt::QueuedConnection);
        }
    }

private:
    // Constructed after libcurl's set-up, so torn down before it.
    WorkerPool() { platform::curl::initialise(); }

    // Joins the workers that ended and whose callers let them go.
    void reap_finished()
    {
        // Called with m_mutex held; the join returns quickly because the work has returned, though
        // the thread may still be posting its wake-up.
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if ((*it)->released && (*it)->finished()) {
                (*it)->thread.join();
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::list<std::shared_ptr<Entry>> m_entries;
    std::unique_ptr<QObject> m_relay;
};

} // namespace

QObject* worker_relay()
{
    return WorkerPool::instance().relay();
}

std::shared_ptr<PooledWorker> start_worker(std::function<void()> work, platform::CancelToken cancel)
{
    return WorkerPool::instance().start(std::move(work), std::move(cancel));
}

void release_worker(const std::shared_ptr<PooledWorker>& worker)
{
    WorkerPool::instance().release(worker);
}

void run_while_serving(const std::function<void()>& work, const platform::CancelToken& cancel)
{
    // The thread holds `work` by reference, valid only while this frame lives, which is why this
    // function never returns before the thread does.
    const std::shared_ptr<PooledWorker> worker = start_worker([&work] { work(); }, cancel);
    // The wake-up is a queued call handled on this thread, so a worker that ends between this
    // check and set_waiting still quits the loop.
    if (!worker->finished()) {
        QEventLoop loop;
        worker->set_waiting(&loop);
        loop.exec();
        worker->set_waiting(nullptr);
    }
    // The loop may end early (the application quits): the work refers to
    // the caller's frame, so it is stopped and waited for.
    if (!worker->finished()) {
        cancel.cancel();
        // Blocks the window thread in one-second steps until the work has returned.
        while (!worker->wait_finished(std::chrono::seconds(1))) {
        }
    }
    release_worker(worker);
}

void stop_all_workers()
{
    WorkerPool::instance().stop_all();
}

} // namespace sonivane::net
