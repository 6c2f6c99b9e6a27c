#pragma once

#include "platform/internet_client.h"

#include <QObject>

#include <functional>
#include <thread>

namespace sonivane::net {

// Worker threads that outlived the call that started them (a call that
// gave up at its time-out), and the object through which workers wake the
// window thread. Every worker is joined before libcurl is torn down.

// Lives on the thread of the QCoreApplication until every worker is joined;
// workers post their "done" to it with a queued call.
QObject* worker_relay();

// Takes over a worker whose caller stopped waiting: it is told to stop
// through `cancel` and joined once `finished` says it ended, or at the
// latest by stop_all_workers().
void abandon_worker(std::thread thread, platform::inet::CancelToken cancel, std::function<bool()> finished);

// Tells every abandoned worker to stop and waits for them. The program
// calls it before it ends; it also runs at static destruction.
void stop_all_workers();

} // namespace sonivane::net
