#include "platform/wait.h"

#include "net/worker_pool.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <atomic>
#include <memory>
#include <thread>

namespace sonivane::platform {

void wait_for(const std::function<void()>& work)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    QObject* relay = net::worker_relay();
    std::thread worker([&work, done, relay] {
        work();
        done->store(true);
        // Any event wakes the waiting thread.
        QMetaObject::invokeMethod(
            relay, [] {}, Qt::QueuedConnection);
    });
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // processEvents, not a nested QEventLoop: once the application was asked
    // to quit, a new QEventLoop would return at once and the wait would spin.
    while (!done->load()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    QGuiApplication::restoreOverrideCursor();
    worker.join();
}

} // namespace sonivane::platform
