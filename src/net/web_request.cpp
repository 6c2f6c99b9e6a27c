#include "net/web_request.h"

#include "net/reply_decoding.h"
#include "net/request_record.h"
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
// reference, so a caller that gave up at the time-out can simply forget it.
struct Job {
    RequestStream stream;
    platform::inet::CancelToken cancel;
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
    return [job, relay, progress = &progress, last_post = std::chrono::steady_clock::time_point(),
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
            [job, progress, sent, total] {
                // The caller's frame, and so `progress`, lives while it waits.
                if (job->waiting) {
                    (*progress)(sent, total);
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

PendingRequest start_web_request(Text& url, std::optional<int> method, std::optional<Text> proxy,
                                 std::optional<Text> headers, std::optional<Bytes> post_data,
                                 std::optional<Text> cookies, std::optional<int> timeout_seconds,
                                 std::optional<int> decoding, std::optional<bool> allow_redirect,
                                 const UploadProgress& upload_progress)
{
    PendingRequest request;
    if (trim_blanks(url).empty()) {
        return request;
    }
    if (!starts_with(url, "http://") && !starts_with(url, "https://")) {
        url = Text("http://") + url;
    }

    // Built slot by slot: a braced list would copy the body.
    RequestRecord record(record_slots);
    record[slot_url_or_body] = bytes_from_text(url);
    record[slot_method_or_cookie_chain] = method == 1 ? Bytes("POST") : Bytes("GET");
    record[slot_proxy] = bytes_from_text(proxy.value_or(Text()));
    record[slot_headers] = bytes_from_text(headers.value_or(Text()));
    if (post_data) {
        record[slot_post_data] = std::move(*post_data);
    }
    record[slot_cookies_or_header_block] = bytes_from_text(cookies.value_or(Text()));
    record[slot_allow_redirect] = bytes_from_text(allow_redirect.value_or(true) ? true_word : false_word);
    auto job = std::make_shared<Job>();
    job->stream.write_record(std::move(record));

    // The relay outlives every worker: it goes only after all were joined.
    QObject* relay = worker_relay();
    UploadProgress worker_progress = upload_progress ? relayed_progress(job, relay, upload_progress) : UploadProgress();
    request.d = std::make_unique<PendingRequest::State>();
    request.d->job = job;
    request.d->worker = start_worker(
        [job, decoding, worker_progress = std::move(worker_progress)] {
            request_worker(job->stream, job->cancel, worker_progress);
            // The body is decoded here, on the worker, so that a long body's
            // decoding counts against the time-out like its transfer.
            if (decoding == 1 || decoding == 2) {
                std::optional<RequestRecord> record = job->stream.read_record();
                if (record && record->size() == record_slots) {
                    (*record)[slot_url_or_body] =
                        decoded_reply((*record)[slot_url_or_body], decoding, job->cancel.flag());
                }
                if (record) {
                    job->stream.write_record(std::move(*record));
                }
            }
        },
        job->cancel);
    request.d->deadline = QDeadlineTimer(std::max<qint64>(0, timeout_milliseconds(timeout_seconds)), Qt::PreciseTimer);
    return request;
}

Bytes finish_web_request(PendingRequest& request, Text* returned_headers, Text* returned_cookies)
{
    const std::unique_ptr<PendingRequest::State> state = std::move(request.d);
    if (!state) {
        return {};
    }
    const std::shared_ptr<Job>& job = state->job;
    const std::shared_ptr<PooledWorker> worker = std::move(state->worker);
    const QDeadlineTimer& deadline = state->deadline;

    if (!deadline.hasExpired()) {
        QEventLoop loop;
        job->waiting = &loop;
        worker->set_waiting(&loop);
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(static_cast<int>(std::min<qint64>(deadline.remainingTime(), INT32_MAX)));
        if (!worker->finished()) {
            loop.exec();
        }
    } else {
        QCoreApplication::processEvents();
    }

    // A worker whose end is noticed only at or after the time-out counts as
    // timed out. Released, it is told to stop and joined once it has.
    const bool finished = worker->finished();
    release_worker(worker);
    if (!finished || deadline.hasExpired()) {
        return bytes_from_text(timeout_message);
    }

    std::optional<RequestRecord> back = job->stream.read_record();
    if (!back || back->size() != record_slots) {
        return (back && !back->empty()) ? back->front() : Bytes();
    }
    if (returned_headers != nullptr) {
        *returned_headers = text_from_bytes((*back)[slot_cookies_or_header_block]);
    }
    if (returned_cookies != nullptr) {
        *returned_cookies = text_from_bytes((*back)[slot_method_or_cookie_chain]);
    }
    return std::move((*back)[slot_url_or_body]);
}

Bytes web_request(Text& url, std::optional<int> method, std::optional<Text> proxy, std::optional<Text> headers,
                  std::optional<Bytes> post_data, std::optional<Text> cookies, std::optional<int> timeout_seconds,
                  Text* returned_headers, std::optional<int> decoding, Text* returned_cookies,
                  std::optional<bool> allow_redirect, const UploadProgress& upload_progress)
{
    PendingRequest request =
        start_web_request(url, method, std::move(proxy), std::move(headers), std::move(post_data), std::move(cookies),
                          timeout_seconds, decoding, allow_redirect, upload_progress);
    return finish_web_request(request, returned_headers, returned_cookies);
}

} // namespace sonivane::net
