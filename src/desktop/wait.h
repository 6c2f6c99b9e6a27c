#pragma once

#include "platform/transfer.h"

#include <functional>

class QWidget;

namespace sonivane::desktop {

// Runs `work` on a worker thread while the window thread waits for it: the
// window repaints and answers the desktop, timers and sockets run, and the
// user's clicks and keys are held and delivered after the work, in their
// order, all but Esc, which stops the wait (`cancel` is cancelled, and the
// work is expected to end at once). From 1 s on, `window`, when given,
// says inside itself that it waits and that Esc stops it. The busy cursor
// shows meanwhile. Work that ends within 8 ms is waited for without
// dispatching anything. The worker belongs to the request engine's pool,
// so the program's end stops it through `cancel`, as stop_waits() does.
// Call it on the window thread; `work` must not touch widgets.
void wait_for(const std::function<void()>& work, const platform::CancelToken& cancel = {}, QWidget* window = nullptr);

// Stops every wait_for that runs now (a request to close the window does).
void stop_waits();

} // namespace sonivane::desktop
