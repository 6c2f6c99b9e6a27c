#pragma once

#include "platform/transfer.h"
#include "text/text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QEventLoop;

namespace sonivane::net {

// The text a call returns in place of the body when the time-out passed.
extern const Text timeout_message;

// Called on the calling thread, from inside the wait, with the request body
// bytes really sent so far and the body's size: at most about every 30 ms,
// and once more when all was sent. Never called after the call returned.
using UploadProgress = std::function<void(std::int64_t sent, std::int64_t total)>;

// One exchange, as a caller asks for it. Every field but `url` may be left
// out, which is told apart from a zero or empty value. (Every field has an
// initializer so that designated initializers may leave fields out.)
struct WebRequest {
    // Without an exact "http://" or "https://" prefix it gets "http://" in
    // front (WebResponse::url). A url of blanks only returns at once,
    // starting nothing.
    Text url{};
    // 1 sends a POST, anything else a GET.
    std::optional<int> method{};
    // "host:port" of a proxy for plain HTTP; empty: none.
    std::optional<Text> proxy{};
    // Extra header lines, each ended by "\r\n".
    std::optional<Text> headers{};
    // The body of a POST.
    std::optional<Bytes> post_data{};
    // The value of a Cookie line; when not blank, the process-wide cookie
    // store is neither used nor fed by the transfer.
    std::optional<Text> cookies{};
    // Time allowed from the start of the call (default 60); zero and
    // negative values time out at once.
    std::optional<int> timeout_seconds{};
    // 1 converts the body from UTF-8, 2 from Big5 with traditional
    // characters simplified (both to GBK, both stop at a NUL byte); other
    // values: the body as received.
    std::optional<int> decoding{};
    // Whether redirects are followed (default true).
    std::optional<bool> allow_redirect{};
    UploadProgress upload_progress{};
    // Stops the exchange from the caller's side: the call then returns at
    // once as cancelled, with no body.
    platform::CancelToken cancel{};
};

// What a call gave. As an outcome: how the exchange ended (timed_out at the
// time-out, cancelled when the program's end stopped it), the status and
// header block of the final response, its address, and the body: the
// response body (converted when asked), the bytes of `timeout_message`
// after a time-out, or empty bytes when no whole, true reply came. Then the
// address the request went to and the cookie chain ("a=1;b=2;") of the
// response's Set-Cookie lines.
struct WebResponse : platform::TransferOutcome {
    Text url;
    Text cookie_chain;
};

// One HTTP or HTTPS exchange, run on a worker thread while the calling
// (window) thread keeps dispatching its events; handlers that run meanwhile
// may call web_request again, and the outer call resumes after the inner one
// returned. At the time-out the worker is told to stop, and nothing it does
// afterwards reaches the caller. Call it on the thread of the
// QCoreApplication only.
WebResponse web_request(WebRequest request);

// web_request in two halves, for a caller with other work to do while the
// exchange runs: start_web_request sends at once from a worker, and the
// time-out runs from then; finish_web_request waits the way web_request
// waits and returns what it would have returned. An upload_progress given
// must be callable until the finish. Call both on the QCoreApplication's
// thread. A request dropped unfinished is told to stop, and nothing of it
// is kept.
class PendingRequest {
public:
    PendingRequest();
    PendingRequest(PendingRequest&&) noexcept;
    PendingRequest& operator=(PendingRequest&&) noexcept;
    ~PendingRequest();

    // True until the request was finished (or never started).
    bool pending() const { return d != nullptr; }

private:
    friend PendingRequest start_web_request(WebRequest);
    friend WebResponse finish_web_request(PendingRequest&);
    friend bool wait_web_request(PendingRequest&, QEventLoop&);
    struct State;
    std::unique_ptr<State> d;
};

PendingRequest start_web_request(WebRequest request);
// A request finished before, or never started, gives an empty response.
WebResponse finish_web_request(PendingRequest& request);

// Runs `loop` until the request has ended or its time-out has passed
// (true: the finish then returns at once), or until something else quit
// `loop` (false: the request runs on, to be waited for again or finished
// later).
bool wait_web_request(PendingRequest& request, QEventLoop& loop);

} // namespace sonivane::net
