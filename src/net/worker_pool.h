#pragma once

#include "platform/transfer.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QEventLoop;

namespace sonivane::net {

// Every worker thread of the request engine belongs to the pool, from its
// start until it is joined, so the pool can stop them all at once (the
// program's exit routine) while their callers may still be waiting; every
// worker is joined before the pool's relay object and libcurl go.
class PooledWorker {
public:
    virtual ~PooledWorker() = default;
    // True once the work has returned.
    virtual bool finished() const = 0;
    // Blocks the calling thread until the work has returned, at most for
    // `limit`; true when it has.
    virtual bool wait_finished(std::chrono::milliseconds limit) = 0;
    // On the window thread: quits `loop` when the work returns or the pool
    // stops the worker. Null stops that.
    virtual void set_waiting(QEventLoop* loop) = 0;
};

// Lives on the thread of the QCoreApplication until every worker is joined;
// workers post to the window thread through it with queued calls.
QObject* worker_relay();

// Runs `work` on a new thread of the pool; `cancel` is how the pool tells it
// to stop.
std::shared_ptr<PooledWorker> start_worker(std::function<void()> work, platform::CancelToken cancel);

// The caller is done with the worker: it is joined now when it has ended,
// else told to stop and joined once it has.
void release_worker(const std::shared_ptr<PooledWorker>& worker);

// Runs `work` on a worker of the pool while the calling (window) thread
// serves all its events, the user's input included, and returns once the
// work has; `cancel` stops it, as does the program's end. `work` may refer
// to the caller's frame and must not touch widgets.
void run_while_serving(const std::function<void()>& work, const platform::CancelToken& cancel);

// Tells every worker to stop, wakes the callers waiting for them, and joins
// them all. Call it on the window thread; the program calls it before it
// ends, and it also runs at static destruction.
void stop_all_workers();

} // namespace sonivane::net
