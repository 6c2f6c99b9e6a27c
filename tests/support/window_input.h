#pragma once

#include <QWidget>
#include <QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>

namespace sonivane::test {

// Esc pressed and released on `window`, as the window system delivers keys
// (so a wait that holds input back sees it too).
inline void press_escape(QWidget& window)
{
    QWindow* handle = window.windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        handle, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        handle, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
}

} // namespace sonivane::test
