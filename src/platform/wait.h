#pragma once

#include <functional>

namespace sonivane::platform {

// Runs `work` on a worker thread while the window thread waits for it in
// a local event loop that holds user input back: the window repaints and
// answers the desktop, timers and sockets run, and clicks and keys are
// delivered after the work, in their order. The busy cursor shows
// meanwhile. A request to quit during the wait ends the program after it.
// Call it on the window thread; `work` must not touch widgets.
void wait_for(const std::function<void()>& work);

} // namespace sonivane::platform
