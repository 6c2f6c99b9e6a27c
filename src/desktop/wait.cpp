#include "desktop/wait.h"

#include "net/worker_pool.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace sonivane::desktop {

void wait_for(const std::function<void()>& work, const platform::CancelToken& cancel)
{
    // The work is waited for here, so it may refer to the caller's frame.
    const std::shared_ptr<net::PooledWorker> worker = net::start_worker([&work] { work(); }, cancel);
    // Work that ends within half a frame is waited for without dispatching:
    // no repaint comes in its way, no busy cursor flickers, and nobody can
    // see the pause.
    static constexpr auto unseen = std::chrono::milliseconds(8);
    if (!worker->wait_finished(unseen)) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        // processEvents, not a nested QEventLoop: once the application was
        // asked to quit, a new QEventLoop would return at once and the wait
        // would spin. The worker's end posts an event, which wakes this loop.
        while (!worker->finished()) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
        }
        QGuiApplication::restoreOverrideCursor();
    }
    net::release_worker(worker);
}

} // namespace sonivane::desktop
