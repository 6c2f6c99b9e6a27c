#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace sonivane::desktop {

// While it lives, the program told to end from outside (SIGTERM, SIGINT,
// SIGHUP: a logout, a closed terminal, kill) calls `end` on the window
// thread, from the event loop or any wait that serves it, instead of dying
// at once. The signal handler itself only writes one byte to a pipe. One at
// a time.
class EndSignals : public QObject {
public:
    explicit EndSignals(std::function<void()> end);
    ~EndSignals() override;
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

private:
    std::function<void()> m_end;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace sonivane::desktop
