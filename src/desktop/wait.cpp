#include "desktop/wait.h"

#include "net/worker_pool.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace sonivane::desktop {

namespace {

// The waits running now, innermost last; touched on the window thread only.
std::vector<platform::CancelToken>& running_waits()
{
    static std::vector<platform::CancelToken> waits;
    return waits;
}

bool is_user_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

bool is_escape(const QEvent* event)
{
    return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

// While it lives, the user's input to the program's windows is taken as it
// reaches a window and kept; it goes to the same windows afterwards, in its
// order, as if it had come then. Esc calls `on_escape` instead.
class HeldInput : public QObject {
public:
    explicit HeldInput(std::function<void()> on_escape) : m_on_escape(std::move(on_escape))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~HeldInput() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        for (auto& [window, event] : m_held) {
            if (window) {
                QCoreApplication::postEvent(window, event.release());
            }
        }
    }
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // The event's kind first: every object's events pass through here,
        // some of them to objects of other libraries half made or half gone.
        if (!is_user_input(event->type()) || !receiver->isWindowType()) {
            return false;
        }
        if (event->type() == QEvent::KeyPress && is_escape(event)) {
            m_escape_down = true;
            m_on_escape();
            return true;
        }
        if (event->type() == QEvent::KeyRelease && is_escape(event) && m_escape_down) {
            m_escape_down = false;
            return true;
        }
        m_held.emplace_back(receiver, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    std::function<void()> m_on_escape;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
    bool m_escape_down = false;
};

// The line that says, inside the window, that it waits and how to stop it.
QLabel* waiting_notice(QWidget* window)
{
    auto* notice = new QLabel(QStringLiteral("正在等待服务器回应……按 Esc 键停止"), window);
    notice->setObjectName(QStringLiteral("等待提示"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setStyleSheet(QStringLiteral("background: rgba(255, 255, 224, 230); border: 1px solid #c8b560;"));
    notice->setAccessibleName(notice->text());
    constexpr int width = 320;
    notice->setGeometry((window->width() - width) / 2, 76, width, 26);
    notice->raise();
    notice->show();
    return notice;
}

} // namespace

void wait_for(const std::function<void()>& work, const platform::CancelToken& cancel, QWidget* window)
{
    // The work is waited for here, so it may refer to the caller's frame.
    const std::shared_ptr<net::PooledWorker> worker = net::start_worker([&work] { work(); }, cancel);
    // Work that ends within half a frame is waited for without dispatching:
    // no repaint comes in its way, no busy cursor flickers, and nobody can
    // see the pause.
    static constexpr auto unseen = std::chrono::milliseconds(8);
    if (!worker->wait_finished(unseen)) {
        std::vector<platform::CancelToken>& waits = running_waits();
        waits.push_back(cancel);
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        // A child of the window, so gone with it should the window go first.
        QPointer<QLabel> notice;
        QTimer notice_delay;
        if (window != nullptr) {
            notice_delay.setSingleShot(true);
            QObject::connect(&notice_delay, &QTimer::timeout, [&notice, guarded = QPointer<QWidget>(window)] {
                if (guarded) {
                    notice = waiting_notice(guarded);
                }
            });
            notice_delay.start(1000);
        }
        {
            const HeldInput held([&cancel] { cancel.cancel(); });
            // processEvents, not a nested QEventLoop: once the application
            // was asked to quit, a new QEventLoop would return at once and
            // the wait would spin. The worker's end posts an event, which
            // wakes this loop.
            while (!worker->finished()) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
        }
        delete notice.data();
        QGuiApplication::restoreOverrideCursor();
        waits.pop_back();
    }
    net::release_worker(worker);
}

void stop_waits()
{
    for (const platform::CancelToken& cancel : running_waits()) {
        cancel.cancel();
    }
}

} // namespace sonivane::desktop
