#include "net/worker_pool.h"

#include "platform/curl_handles.h"

#include <list>
#include <memory>
#include <mutex>

namespace sonivane::net {

namespace {

struct Abandoned {
    std::thread thread;
    platform::inet::CancelToken cancel;
    std::function<bool()> finished;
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
        if (!m_relay) {
            m_relay = std::make_unique<QObject>();
        }
        return m_relay.get();
    }

    void abandon(Abandoned worker)
    {
        const std::lock_guard lock(m_mutex);
        reap_finished();
        m_abandoned.push_back(std::move(worker));
    }

    void stop_all()
    {
        std::list<Abandoned> all;
        {
            const std::lock_guard lock(m_mutex);
            all.swap(m_abandoned);
        }
        for (Abandoned& worker : all) {
            worker.cancel.cancel();
        }
        for (Abandoned& worker : all) {
            worker.thread.join();
        }
        m_relay.reset();
    }

private:
    // Constructed after libcurl's set-up, so torn down before it.
    WorkerPool() { platform::curl::initialise(); }

    void reap_finished()
    {
        for (auto it = m_abandoned.begin(); it != m_abandoned.end();) {
            if (it->finished()) {
                it->thread.join();
                it = m_abandoned.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::mutex m_mutex;
    std::list<Abandoned> m_abandoned;
    std::unique_ptr<QObject> m_relay;
};

} // namespace

QObject* worker_relay()
{
    return WorkerPool::instance().relay();
}

void abandon_worker(std::thread thread, platform::inet::CancelToken cancel, std::function<bool()> finished)
{
    WorkerPool::instance().abandon({std::move(thread), std::move(cancel), std::move(finished)});
}

void stop_all_workers()
{
    WorkerPool::instance().stop_all();
}

} // namespace sonivane::net
