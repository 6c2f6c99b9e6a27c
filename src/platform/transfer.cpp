/*
 * Carries out one HTTP exchange with libcurl: transfer() builds an easy handle from a
 * TransferRequest, binds the body, header and progress callbacks to an Exchange that refers to the
 * request and the outcome being filled, and runs it through CancelToken::State::run on the calling
 * thread. The callbacks run only inside that run, on that thread. Afterwards the response code,
 * addresses and upload count are read from the handle, and end_of turns the curl result plus the
 * Exchange's flags into a TransferEnd; a length check may then turn a done exchange into cut_off.
 */
#include "platform/transfer.h"

#include "platform/curl_handles.h"

#include <algorithm>
#include <mutex>

namespace sonivane::platform {

// Shared by every copy of a token; `cancelled` is read without the lock, while `running` is set
// and cleared under it so cancel() only wakes a multi handle that run() still holds.
struct CancelToken::State {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    CURLM* running = nullptr; // the transfer to wake, guarded by `mutex`

    // Runs one easy handle to its end on the calling thread, waking at once
    // when cancelled (the result is then CURLE_ABORTED_BY_CALLBACK).
    CURLcode run(CURL* easy);
};

std::shared_ptr<CancelToken::State> CancelToken::make_state()
{
    return std::make_shared<State>();
}

void CancelToken::cancel() const
{
    // Holding the lock across the wakeup keeps run() from clearing `running` and destroying its
    // multi handle between the check and the call.
    const std::lock_guard lock(m_state->mutex);
    m_state->cancelled = true;
    if (m_state->running != nullptr) {
        curl_multi_wakeup(m_state->running);
    }
}

bool CancelToken::cancelled() const
{
    return m_state->cancelled;
}

const std::atomic<bool>* CancelToken::flag() const
{
    return &m_state->cancelled;
}

CURLcode CancelToken::State::run(CURL* easy)
{
    const curl::Multi multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        // Failing to make or fill the multi handle is reported as out of memory, before any
        // transfer starts.
        return CURLE_OUT_OF_MEMORY;
    }
    {
        const std::lock_guard lock(mutex);
        running = multi.get();
    }
    // Starts as aborted, so a token already cancelled skips the loop and reports cancellation
    // without sending anything.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int still_running = 1;
    // Each pass drives the transfer, then either collects its end or waits up to 1000 ms;
    // cancel()'s wakeup cuts that wait short so the flag is checked again at once.
    while (!cancelled) {
        if (curl_multi_perform(multi.get(), &still_running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        if (still_running == 0) {
            int queued = 0;
            const CURLMsg* message = curl_multi_info_read(multi.get(), &queued);
            // Only one easy handle is in this multi, so the first done message is its result; no
            // message counts as a receive error.
            result = (message != nullptr && message->msg == CURLMSG_DONE) ? message->data.result : CURLE_RECV_ERROR;
            break;
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
    }
    {
        // Cleared before the handle is removed and the Multi destroyed, so a later cancel() finds
        // null and wakes nothing.
        const std::lock_guard lock(mutex);
        running = nullptr;
    }
    curl_multi_remove_handle(multi.get(), easy);
    // Cancellation wins over a result reached at the same moment: a cancel arriving just after
    // CURLE_OK still yields CURLE_ABORTED_BY_CALLBACK.
    return cancelled ? CURLE_ABORTED_BY_CALLBACK : result;
}

namespace {

// What the callbacks of one exchange see.
struct Exchange {
    // The callbacks cannot return their reasons to curl, which reports only CURLE_WRITE_ERROR;
    // these flags tell end_of why the body was refused.
    const TransferRequest& request;
    TransferOutcome& outcome;
    bool too_large = false;
    bool write_failed = false;
    bool enough = false; // read_at_most reached
};

// Where the body goes: the file or memory, within the request's limit; the
// first bytes are kept aside either way.
std::size_t take_body(char* data, std::size_t size, std::size_t count, void* self)
{
    auto* exchange = static_cast<Exchange*>(self);
    const TransferRequest& request = exchange->request;
    TransferOutcome& outcome = exchange->outcome;
    std::size_t length = size * count;
    // With read_at_most 1000, 900 received and a 300-byte chunk, only 100 bytes are taken and
    // `enough` is set; reaching the count exactly sets it too.
    if (request.read_at_most > 0 && outcome.received + static_cast<std::int64_t>(length) >= request.read_at_most) {
        length = static_cast<std::size_t>(request.read_at_most - outcome.received);
        exchange->enough = true;
    }
    // An explicit body_limit wins; otherwise a body in memory is capped at max_body_in_memory (64
    // MiB) and one going to a file has no cap.
    const std::int64_t limit = request.body_limit > 0    ? request.body_limit
                               : request.file == nullptr ? static_cast<std::int64_t>(max_body_in_memory)
                                                         : 0;
    if (limit > 0 && outcome.received + static_cast<std::int64_t>(length) > limit) {
        exchange->too_large = true;
        return 0;
    }
    if (request.file != nullptr) {
        if (request.file->write(data, static_cast<qint64>(length)) != static_cast<qint64>(length)) {
            exchange->write_failed = true;
            return 0;
        }
    } else {
        outcome.body.append(data, length);
    }
    // The head fills from the same bytes whether they went to the file or to memory, stopping at
    // head_size.
    if (outcome.head.size() < head_size) {
        outcome.head.append(data, std::min(length, head_size - outcome.head.size()));
    }
    outcome.received += static_cast<std::int64_t>(length);
    // Taking less than was given stops the transfer.
    return exchange->enough ? 0 : length;
}

// Keeps the header block of the last response only: redirects and interim
// answers start it again.
std::size_t keep_header_line(char* data, std::size_t size, std::size_t count, void* self)
{
    Bytes& block = static_cast<Exchange*>(self)->outcome.header_block;
    std::string_view line(data, size * count);
    // A status line starts a new block, so after a redirect or a 100 Continue only the final
    // response's lines remain.
    if (line.substr(0, 5) == "HTTP/") {
        block.clear();
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    // The empty line closing the block is dropped; every kept line ends in CR LF whatever its own
    // ending was.
    if (!line.empty()) {
        block.append(line);
        block.append("\r\n");
    }
    // The whole count is returned: taking less would abort the transfer.
    return size * count;
}

int report_progress(void* self, curl_off_t receive_total, curl_off_t received, curl_off_t send_total, curl_off_t sent)
{
    // curl passes the receive totals first; they are reordered into TransferProgress, and
    // returning 0 lets the transfer go on.
    static_cast<Exchange*>(self)->request.progress(
        {static_cast<std::int64_t>(received), static_cast<std::int64_t>(receive_total), static_cast<std::int64_t>(sent),
         static_cast<std::int64_t>(send_total)});
    return 0;
}

// The request's header lines, and, unless the client may add its own, an
// empty line for each it would add, which keeps it out.
bool header_list(const TransferRequest& request, curl::Slist& list)
{
    std::vector<std::string> lines = request.header_lines;
    if (!request.client_headers) {
        // A bare "Name:" line makes curl drop its own header of that name; it is added only when
        // no caller line starts with that name in any case, so "accept: text/html" keeps its
        // Accept.
        std::vector<std::string_view> kept_out{"Expect:", "Accept:"};
        if (request.method == Method::post) {
            kept_out.emplace_back("Content-Type:");
        }
        for (const std::string_view name : kept_out) {
            if (std::none_of(lines.begin(), lines.end(),
                             [name](const std::string& line) { return text::starts_with_ignoring_case(line, name); })) {
                lines.emplace_back(name);
            }
        }
    }
    // One failed append fails the whole list, and transfer() then returns its default outcome.
    return std::all_of(lines.begin(), lines.end(),
                       [&list](const std::string& line) { return curl::append(list, line); });
}

// What goes out: the address, the request line's method and version, the
// header lines, the body and the way there.
void set_request(CURL* easy, const TransferRequest& request, const curl::Slist& headers)
{
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, request.path_as_is ? 1L : 0L);
    // The client's default is left alone: setting "none" would give up HTTP/2.
    if (request.version != HttpVersion::client_default) {
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                         static_cast<long>(request.version == HttpVersion::http_1_0 ? CURL_HTTP_VERSION_1_0
                                                                                    : CURL_HTTP_VERSION_1_1));
    }
    if (!request.user_agent.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, request.user_agent.c_str());
    }
    // curl keeps a pointer to the list, which lives in transfer() until the run is over.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    if (request.method == Method::post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // Never null: curl would read the body from standard input.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
        // The explicit size sends a body holding NUL bytes whole instead of stopping at its first
        // NUL.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (request.proxy) {
        curl_easy_setopt(easy, CURLOPT_PROXY, request.proxy->c_str());
    }
}

// How long it may take, where the answer goes and who hears of it.
void set_handling(CURL* easy, const TransferRequest& request, Exchange& exchange)
{
    // At 0 curl does not follow, and a redirect answer's target is left in CURLINFO_REDIRECT_URL
    // for the caller.
    if (request.follow_redirects > 0) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.follow_redirects));
    }
    if (request.timeout) {
        // curl takes 0 as no timeout, so the limit is raised to at least 1 ms.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(request.timeout->count())));
    }
    if (request.stall_limit.count() > 0) {
        // Below 1 byte per second for stall_limit seconds curl ends with CURLE_OPERATION_TIMEDOUT,
        // which end_of tells apart from the whole limit.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.stall_limit.count()));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &take_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    if (request.decode_content) {
        // Empty: every encoding this libcurl can decode.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    }
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &keep_header_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    if (request.progress) {
        // curl calls no progress function until this is cleared, so it is cleared only when a
        // callback exists.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &report_progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    }
}

// Chooses the TransferEnd from the curl result, the Exchange's flags and the status;
// whole_time_passed tells a stall from the full timeout.
TransferEnd end_of(CURLcode result, const Exchange& exchange, bool whole_time_passed)
{
    const TransferOutcome& outcome = exchange.outcome;
    switch (result) {
    case CURLE_OK:
        // A complete exchange with 404 or 301 counts as http_status, not done.
        return outcome.status >= 200 && outcome.status <= 299 ? TransferEnd::done : TransferEnd::http_status;
    case CURLE_ABORTED_BY_CALLBACK:
        return TransferEnd::cancelled;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransferEnd::name_not_found;
    case CURLE_COULDNT_CONNECT:
        return TransferEnd::cannot_connect;
    case CURLE_GOT_NOTHING:
        return TransferEnd::no_data;
    case CURLE_WEIRD_SERVER_REPLY:
        return TransferEnd::bad_reply;
    // With a 30 s stall limit and a 60 s timeout, status 200 and 35 s elapsed give stalled; once
    // 60 s have passed, or no status came, it is timed_out.
    case CURLE_OPERATION_TIMEDOUT:
        // The stall limit ends an exchange the same way, once an answer began.
        return exchange.request.stall_limit.count() > 0 && outcome.status != 0 && !whole_time_passed
                   ? TransferEnd::stalled
                   : TransferEnd::timed_out;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return TransferEnd::tls;
    case CURLE_WRITE_ERROR:
        // Stopping at read_at_most is on purpose, so it is judged like a whole reply.
        if (exchange.enough) {
            return outcome.status >= 200 && outcome.status <= 299 ? TransferEnd::done : TransferEnd::http_status;
        }
        return exchange.too_large      ? TransferEnd::too_large
               : exchange.write_failed ? TransferEnd::write_failed
                                       : TransferEnd::cut_off;
    case CURLE_TOO_MANY_REDIRECTS:
        return TransferEnd::redirect_loop;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // A redirect to a scheme the exchange may not follow.
        return outcome.status >= 300 && outcome.status <= 399 ? TransferEnd::redirect_refused
                                                              : TransferEnd::cannot_connect;
    default:
        // Any other failure is cut_off once a status arrived, otherwise cannot_connect.
        return outcome.status != 0 ? TransferEnd::cut_off : TransferEnd::cannot_connect;
    }
}

} // namespace

TransferOutcome transfer(const TransferRequest& request)
{
    TransferOutcome outcome;
    outcome.stall_limit = request.stall_limit;
    outcome.to_file = request.file != nullptr;
    Exchange exchange{request, outcome};
    curl::Easy easy = curl::make_easy(request.cookie_store);
    curl::Slist headers;
    if (!easy || !header_list(request, headers)) {
        // The outcome keeps its defaults here: cannot_connect with status 0.
        return outcome;
    }
    CURL* handle = easy.get();
    set_request(handle, request, headers);
    set_handling(handle, request, exchange);

    const auto started = std::chrono::steady_clock::now();
    const CURLcode result = request.cancel.m_state->run(handle);
    // Measured against the request's own timeout so end_of can tell it from a stall, which curl
    // reports with the same code.
    const bool whole_time_passed = request.timeout && std::chrono::steady_clock::now() - started >= *request.timeout;

    // Zero when no response came, as when the name did not resolve.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
    const char* final_url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &final_url);
    outcome.final_url = final_url != nullptr ? final_url : "";
    const char* redirect_url = nullptr;
    curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &redirect_url);
    outcome.redirect_url = redirect_url != nullptr ? redirect_url : "";
    curl_off_t sent = 0;
    curl_easy_getinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent);
    outcome.sent = static_cast<std::int64_t>(sent);

    outcome.end = end_of(result, exchange, whole_time_passed);
    // A whole reply holds as many body bytes as it announced.
    curl_off_t announced = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    // (A decoded body has its own length; the client checked the coded one.)
    if (outcome.end == TransferEnd::done && !request.decode_content && !exchange.enough && announced >= 0 &&
        announced != outcome.received) {
        outcome.end = TransferEnd::cut_off;
    }
    return outcome;
}

} // namespace sonivane::platform
