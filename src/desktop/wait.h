#pragma once

#include "platform/transfer.h"

#include <functional>

namespace sonivane::desktop {

// Runs `work` on a worker thread while the window thread waits for it in
// a local event loop that holds user input back: the window repaints and
// answers the desktop, timers and sockets run, and clicks and keys are
// delivered after the work, in their order. The busy cursor shows
// meanwhile. Work that ends within 8 ms is waited for without the loop. A
// request to quit during the wait ends the program after it.
// The worker belongs to the request engine's pool, so the program's exit
// routine can stop it through `cancel`. Call it on the window thread;
// `work` must not touch widgets.
void wait_for(const std::function<void()>& work, const platform::CancelToken& cancel = {});

} // namespace sonivane::desktop
