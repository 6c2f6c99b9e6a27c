#pragma once

#include "text/text.h"

#include <QIODevice>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The one place where an HTTP or HTTPS exchange is carried out: a request
// described by a plain value goes out, one outcome comes back. What a caller
// makes of it stays with the caller: the web request engine's header,
// cookie and redirect rules, the download's partial file, the search's
// reading of the body.
namespace sonivane::platform {

struct TransferRequest;
struct TransferOutcome;

// Stops an exchange from any thread: a running transfer() ends within a
// millisecond or so, and every later one ends at once. Copies share one
// state.
class CancelToken {
public:
    void cancel() const;
    bool cancelled() const;
    // The flag itself, for work outside the exchange that checks it as it
    // goes.
    const std::atomic<bool>* flag() const;

private:
    friend TransferOutcome transfer(const TransferRequest& request);
    struct State;
    std::shared_ptr<State> m_state = make_state();
    static std::shared_ptr<State> make_state();
};

// The longest reply body kept in memory: a server cannot make the program
// hold more. (A body written to a file has no such limit.)
inline constexpr std::size_t max_body_in_memory = 64 * 1024 * 1024;

// How many of the body's first bytes an outcome keeps, wherever the body
// went: enough to tell a page from a song.
inline constexpr std::size_t head_size = 512;

enum class Method { get, post };

enum class HttpVersion {
    client_default, // HTTP/1.1, or HTTP/2 where a TLS server offers it
    http_1_0,
    http_1_1,
};

// Bytes moved so far, and the totals when they are known (0 when not).
struct TransferProgress {
    std::int64_t received = 0;
    std::int64_t receive_total = 0;
    std::int64_t sent = 0;
    std::int64_t send_total = 0;
};

struct TransferRequest {
    Method method = Method::get;
    // An absolute http:// or https:// address, sent exactly as given: the
    // caller escapes what a URL cannot hold.
    std::string url;
    // Dot segments ("/./", "/../") go out as written rather than resolved.
    bool path_as_is = false;
    HttpVersion version = HttpVersion::client_default;
    // Empty: no User-Agent line but one in header_lines.
    std::string user_agent;
    // Header lines without their line ends, sent in this order after the
    // client's own: Host, User-Agent, the cookie store's Cookie line, and
    // (with client_headers) "Accept: */*", Expect and a POST's Content-Type
    // where header_lines have none of them. A POST gets a Content-Length
    // unless header_lines have one.
    std::vector<std::string> header_lines;
    bool client_headers = true;
    // The body of a POST, which must live until transfer() returns.
    std::string_view body;
    // Takes part in the process-wide cookie store: sends the cookies held
    // there and keeps those the server sets.
    bool cookie_store = true;
    // None: the environment's proxy settings apply. Empty: no proxy.
    // Otherwise "http://host:port".
    std::optional<std::string> proxy;
    // Where the body goes: to this device, open for writing, or, when null,
    // into memory, at most max_body_in_memory bytes.
    QIODevice* file = nullptr;
    // A body longer than this ends the exchange as too large; 0: no limit
    // but the memory's.
    std::int64_t body_limit = 0;
    // Once this many body bytes arrived the exchange stops and ends as a
    // whole reply with them (for a server that sends more than a range
    // asked for); 0: read to the end.
    std::int64_t read_at_most = 0;
    // Asks for the content encodings the client knows and decodes them, so
    // that the body holds the resource's own bytes.
    bool decode_content = false;
    // The whole exchange's limit (at least 1 ms); none: no limit of its own.
    std::optional<std::chrono::milliseconds> timeout;
    // Ends the exchange when no byte moves for this long; zero: never.
    std::chrono::seconds stall_limit{0};
    // Redirects followed on the way, at most this many; with 0 a redirect
    // answer is the reply.
    int follow_redirects = 0;
    // Called on the transferring thread whenever bytes may have moved.
    std::function<void(const TransferProgress&)> progress;
    CancelToken cancel;
};

// How an exchange ended.
enum class TransferEnd {
    done,             // a whole reply with a 2xx status
    http_status,      // a whole reply with another status
    cancelled,        // the cancel token was cancelled
    timed_out,        // the whole exchange's limit passed
    stalled,          // an answer began, then no byte came for the stall limit
    cannot_connect,   // no connection: refused, unreachable, no usable address
    name_not_found,   // the host's name was not found
    tls,              // the certificate was refused, or TLS failed
    no_data,          // the server closed the connection without an answer
    bad_reply,        // what came is no HTTP reply, or one that cannot be true
    redirect_loop,    // redirects went on past the limit
    redirect_refused, // a redirect to another scheme, or one that would send a body elsewhere
    cut_off,          // the reply broke off before its end
    too_large,        // the body passed its limit
    write_failed,     // the body could not be written to the file
    // Judged by the caller, for a body that must be a song:
    no_content, // a whole reply with no body at all
    not_audio,  // a page (HTML, XML) where a song was asked for
};

struct TransferOutcome {
    TransferEnd end = TransferEnd::cannot_connect;
    long status = 0;           // of the last response; 0 when none came
    std::int64_t received = 0; // body bytes taken in
    std::int64_t sent = 0;     // request body bytes sent
    // The last response's status line and header lines, each ended by CR
    // LF, as they came (a NUL byte included).
    Bytes header_block;
    // The body, when it was kept in memory: every byte that arrived.
    Bytes body;
    // The first bytes of the body (at most head_size), wherever it went.
    Bytes head;
    // The address of the last response, and where it sends the request
    // next when it is a redirect that was not followed.
    std::string final_url;
    std::string redirect_url;
    // As the request had them, for telling the user what happened.
    std::chrono::seconds stall_limit{0};
    bool to_file = false;

    // A whole reply arrived, whatever its status.
    bool replied() const { return end == TransferEnd::done || end == TransferEnd::http_status; }
};

// Carries out the exchange on the calling thread (a worker's) and returns
// how it ended.
TransferOutcome transfer(const TransferRequest& request);

} // namespace sonivane::platform
