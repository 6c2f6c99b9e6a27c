#pragma once

#include <QWidget>
#include <QWindow>
#include <QtGui/qpa/qwindowsysteminterface.h>

namespace sonivane::test {

// `key` pressed and released on `window`, as the window system delivers
// keys (so a wait that holds input back sees it too, and the focused
// widget, a web page's too, gets it as from the keyboard).
inline void press_key(QWidget& window, Qt::Key key)
{
    QWindow* handle = window.windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(handle, QEvent::KeyPress, key,
                                                                                         Qt::NoModifier);
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(handle, QEvent::KeyRelease,
                                                                                         key, Qt::NoModifier);
}

inline void press_escape(QWidget& window)
{
    press_key(window, Qt::Key_Escape);
}

} // namespace sonivane::test
