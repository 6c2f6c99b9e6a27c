/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the window thread. The handler writes one byte
 * into one end of a socket pair; a QSocketNotifier on the other end wakes the event loop, which
 * drains the bytes and calls the stored routine. The pair is a global, so only one EndSignals may
 * exist at a time.
 */
#include "desktop/end_signals.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sonivane::desktop {

namespace {

constexpr std::array<int, 3> end_signals{SIGTERM, SIGINT, SIGHUP};

// [0] written by the handler, [1] read on the window thread.
int g_pipe[2] = {-1, -1};

extern "C" void on_end_signal(int)
{
    const char byte = 1;
    // A full pipe already says that the program is to end.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &byte, 1);
}

} // namespace

EndSignals::EndSignals(std::function<void()> end) : m_end(std::move(end))
{
    // If the pair cannot be made, no handler is installed, the signals keep their default action,
    // and the destructor does nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[1], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Draining every pending byte means that signals arriving together give one call of m_end.
        while (::read(g_pipe[1], bytes, sizeof bytes) > 0) {
        }
        m_end();
    });
    struct sigaction action = {};
    action.sa_handler = &on_end_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupted.
    action.sa_flags = SA_RESTART;
    for (const int signal : end_signals) {
        ::sigaction(signal, &action, nullptr);
    }
}

EndSignals::~EndSignals()
{
    if (!m_notifier) {
        return;
    }
    // Default actions come back before the pair closes, so a late signal never writes to a closed
    // descriptor.
    for (const int signal : end_signals) {
        ::signal(signal, SIG_DFL);
    }
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

} // namespace sonivane::desktop
