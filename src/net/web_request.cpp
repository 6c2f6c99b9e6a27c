#include "net/web_request.h"

#include "net/reply_decoding.h"
#include "net/request_rules.h"
#include "net/request_worker.h"
#include "net/worker_pool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

namespace sonivane::net {

// 超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。
const Text timeout_message("\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xAC\xD6\xB8\xB6\xA8\xCD\xF8\xD5\xBE\xB2\xBB\xC4\xDC"
                           "\xB7\xC3\xCE\xCA\xA3\xAC\xBB\xF2\xD5\xDF\xC4\xE3\xB5\xC4\xCD\xF8\xC2\xE7\xB3\xF6\xCF\xD6"
                           "\xCE\xCA\xCC\xE2\xA3\xAC\xC4\xE3\xBF\xC9\xD2\xD4\xB0\xD1\xB2\xCE\xCA\xFD\xD6\xD0\xB5\xC4"
                           "\xA3\xA2\xB3\xAC\xCA\xB1\xB7\xB5\xBB\xD8\xA3\xA2\xB5\xC4\xD6\xB5\xC9\xE8\xD6\xC3\xB3\xA4"
                           "\xD2\xBB\xD0\xA9\xA1\xA3");

namespace {

// What one call shares with its worker thread. The worker owns its own
// reference, so a caller that gave up at the time-out can simply forget it;
// the caller reads the response only once the worker has ended.
struct Job {
    WebRequest request; // its cancel token stops the worker
    WebResponse response;
    QPointer<QEventLoop> waiting; // touched on the caller's thread only
};

bool starts_with(const Text& text, const Text& prefix)
{
    return left(text, prefix.size()) == prefix;
}

// Runs on the worker thread: passes the bytes sent on to the caller's
// thread, at most one post per `interval` plus the one that reports the
// whole body. A post is dropped when its call no longer waits.
UploadProgress relayed_progress(const std::shared_ptr<Job>& job, QObject* relay, const UploadProgress& progress)
{
    static constexpr auto interval = std::chrono::milliseconds(30);
    // The job outlives the worker; capturing it strongly would make it own
    // itself.
    return [weak = std::weak_ptr<Job>(job), relay, progress, last_post = std::chrono::steady_clock::time_point(),
            last_sent = std::int64_t{-1}](std::int64_t sent, std::int64_t total) mutable {
        if (total <= 0 || sent == last_sent) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (sent < total && now - last_post < interval) {
            return;
        }
        last_post = now;
        last_sent = sent;
        QMetaObject::invokeMethod(
            relay,
            [weak, progress, sent, total] {
                if (const std::shared_ptr<Job> job = weak.lock(); job && job->waiting) {
                    progress(sent, total);
                }
            },
            Qt::QueuedConnection);
    };
}

qint64 timeout_milliseconds(std::optional<int> timeout_seconds)
{
    if (!timeout_seconds) {
        return 60000;
    }
    return static_cast<qint64>(std::trunc(*timeout_seconds * 1000.0));
}

WebResponse timed_out(Text url)
{
    WebResponse response;
    response.end = platform::TransferEnd::timed_out;
    response.body = bytes_from_text(timeout_message);
    response.url = std::move(url);
    return response;
}

} // namespace

struct PendingRequest::State {
    std::shared_ptr<Job> job;
    std::shared_ptr<PooledWorker> worker;
    QDeadlineTimer deadline;
};

PendingRequest::PendingRequest() = default;
PendingRequest::PendingRequest(PendingRequest&&) noexcept = default;
PendingRequest& PendingRequest::operator=(PendingRequest&&) noexcept = default;

PendingRequest::~PendingRequest()
{
    if (d && d->worker) {
        release_worker(d->worker);
    }
}

PendingRequest start_web_request(WebRequest request)
{
    PendingRequest pending;
    pending.d = std::make_unique<PendingRequest::State>();
    auto job = std::make_shared<Job>();
    pending.d->job = job;
    if (trim_blanks(request.url).empty()) {
        job->response.url = request.url;
        return pending;
    }
    if (!starts_with(request.url, "http://") && !starts_with(request.url, "https://")) {
        request.url = Text("http://") + request.url;
    }
    if (request.upload_progress) {
        // The relay outlives every worker: it goes only after all were joined.
        request.upload_progress = relayed_progress(job, worker_relay(), request.upload_progress);
    }
    job->request = std::move(request);
    pending.d->worker = start_worker(
        [job] {
            job->response = request_worker(job->request);
            // The body is decoded here, on the worker, so that a long body's
            // decoding counts against the time-out like its transfer.
            if (job->request.decoding == 1 || job->request.decoding == 2) {
                job->response.body =
                    decoded_reply(job->response.body, job->request.decoding, job->request.cancel.flag());
            }
        },
        job->request.cancel);
    pending.d->deadline =
        QDeadlineTimer(std::max<qint64>(0, timeout_milliseconds(job->request.timeout_seconds)), Qt::PreciseTimer);
    return pending;
}

bool wait_web_request(PendingRequest& pending, QEventLoop& loop)
{
    PendingRequest::State* const state = pending.d.get();
    if (state == nullptr || !state->worker || state->deadline.hasExpired()) {
        return true;
    }
    const std::shared_ptr<Job>& job = state->job;
    PooledWorker& worker = *state->worker;
    job->waiting = &loop;
    worker.set_waiting(&loop);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(std::min<qint64>(state->deadline.remainingTime(), INT32_MAX)));
    if (!worker.finished()) {
        loop.exec();
    }
    job->waiting = nullptr;
    worker.set_waiting(nullptr);
    return worker.finished() || state->deadline.hasExpired();
}

WebResponse finish_web_request(PendingRequest& pending)
{
    if (pending.d && pending.d->worker) {
        if (pending.d->deadline.hasExpired()) {
            QCoreApplication::processEvents();
        } else {
            // Once: a loop quit from outside (the application's end) gives
            // a request not ended, taken as timed out.
            QEventLoop loop;
            wait_web_request(pending, loop);
        }
    }
    const std::unique_ptr<PendingRequest::State> state = std::move(pending.d);
    if (!state) {
        return {};
    }
    const std::shared_ptr<Job>& job = state->job;
    if (!state->worker) {
        return std::move(job->response);
    }
    // A worker whose end is noticed only at or after the time-out counts as
    // timed out. Released, it is told to stop and joined once it has.
    const bool finished = state->worker->finished();
    release_worker(state->worker);
    if (!finished || state->deadline.hasExpired()) {
        return timed_out(job->request.url);
    }
    return std::move(job->response);
}

WebResponse web_request(WebRequest request)
{
    PendingRequest pending = start_web_request(std::move(request));
    return finish_web_request(pending);
}

} // namespace sonivane::net
