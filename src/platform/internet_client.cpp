/*
 * Models a session, connection and request API over libcurl. internet_open checks the proxy
 * setting and yields an Internet holding the user agent, proxy and cancel token. internet_connect
 * checks the host and port and yields a Connection that points at that Internet. http_open_request
 * builds a Request whose easy handle, buffers and flags live in Private. send performs the
 * request, following redirects one hop at a time, and read and raw_headers then hand back the body
 * and the last header block. cookie_store_line turns a cookie's name and attribute text into a
 * cookie-store line, which internet_set_cookie adds to the shared store.
 */
#include "platform/internet_client.h"

#include "platform/curl_handles.h"
#include "text/percent_encode.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace sonivane::platform::inet {

namespace {

// Only ASCII letters, digits, '.', '-' and '_' pass, so bracketed or colon-bearing hosts are
// refused.
bool is_host_character(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           text::lower_ascii(Text(text.substr(0, prefix.size()))) == text::lower_ascii(Text(prefix));
}

// Splits on CRLF only and drops empty lines; e.g. "A: 1\r\n\r\nB: 2" gives "A: 1" and "B: 2",
// while a bare LF stays inside a line.
std::vector<std::string> header_lines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find("\r\n", start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty()) {
            lines.emplace_back(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 2;
    }
    return lines;
}

// "scheme://host:port" of an absolute URL, lower-cased.
std::string origin_of(std::string_view url)
{
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return {};
    }
    const std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
    return std::string(text::lower_ascii(Text(url.substr(0, authority_end))).bytes());
}

// Removes every line that starts with any of the names, ignoring case.
void drop_lines(std::vector<std::string>& lines, std::initializer_list<std::string_view> names)
{
    std::erase_if(lines, [names](const std::string& line) {
        return std::any_of(names.begin(), names.end(),
                           [&line](std::string_view name) { return starts_with_ignoring_case(line, name); });
    });
}

bool has_line(const std::vector<std::string>& lines, std::string_view name_with_colon)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return starts_with_ignoring_case(line, name_with_colon); });
}

std::string trimmed(std::string_view text)
{
    return std::string(text::trim(text, " \t"));
}

std::string lower(std::string_view text)
{
    return std::string(text::lower_ascii(Text(text)).bytes());
}

} // namespace

// For the proxy access type the list must start with "http=" (any case) and name something after
// it; e.g. "http=proxy:8080" stores "proxy:8080", while "http=" alone is refused. Other access
// types ignore the list.
std::optional<Internet> internet_open(const Text& user_agent, int access_type, const Text& proxy_list,
                                      const CancelToken& cancel)
{
    curl::initialise();
    Internet internet{user_agent, Text(), cancel};
    if (access_type == open_type_proxy) {
        const std::string_view list = proxy_list.bytes();
        if (!starts_with_ignoring_case(list, "http=") || list.size() == 5) {
            return std::nullopt;
        }
        internet.http_proxy = Text(list.substr(5));
    }
    return internet;
}

std::optional<Connection> internet_connect(const Internet& internet, const Text& host, int port)
{
    const std::string_view name = host.bytes();
    if (name.empty() || !std::all_of(name.begin(), name.end(),
                                     [](char c) { return is_host_character(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    // Port 0 is accepted and later stands for the scheme's default.
    if (port < 0 || port > 65535) {
        return std::nullopt;
    }
    // Stores the Internet's address, so the Internet must outlive the Connection and every request
    // opened from it.
    return Connection{&internet, host, port};
}

// Lives on the heap behind Request, so the pointers given to curl as header and progress data stay
// valid while the Request lives.
struct Request::Private {
    curl::Easy easy;
    curl::Slist headers;
    CancelToken cancel;
    Bytes body;
    std::size_t read_offset = 0;
    Bytes raw_headers;
    bool bad_headers = false; // a header block with a NUL byte, or too long
    Text final_url;
    bool post = false;
    bool secure = false;
    bool follow_redirects = true;
    std::function<void(std::int64_t, std::int64_t)> upload_progress;

    // Registered only when an upload progress callback is set; returning 0 lets the transfer
    // continue.
    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t upload_total, curl_off_t upload_now)
    {
        static_cast<Private*>(self)->upload_progress(upload_now, upload_total);
        return 0;
    }

    // Keeps the header block of the last response only: redirects and
    // interim answers start it again.
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self)
    {
        auto* d = static_cast<Private*>(self);
        std::string_view line(data, size * count);
        // E.g. "HTTP/1.1 100 Continue" followed by "HTTP/1.1 200 OK" leaves only the 200 block.
        if (line.substr(0, 5) == "HTTP/") {
            d->raw_headers.clear();
        }
        // Checked before line endings are stripped; the line is still stored, and the flag makes
        // send report failure.
        if (line.find('\0') != std::string_view::npos || d->raw_headers.size() + line.size() > max_header_block) {
            d->bad_headers = true;
        }
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        // The blank line ending the block is not stored, so the block is header lines each ended
        // by CRLF.
        if (!line.empty()) {
            d->raw_headers.append(line);
            d->raw_headers.append("\r\n");
        }
        // Returning any other count would make curl abort the transfer.
        return size * count;
    }
};

Request::Request(std::unique_ptr<Private> d) : d(std::move(d)) {}

Request::~Request() = default;

std::unique_ptr<Request> http_open_request(const Connection& connection, const Text& method, const Text& path,
                                           const Text& version, std::uint32_t flags)
{
    auto d = std::make_unique<Request::Private>();
    d->easy = curl::make_easy((flags & flag_no_cookies) == 0);
    d->cancel = connection.internet->cancel;
    if (!d->easy || method.empty()) {
        return nullptr;
    }
    const bool is_secure = (flags & flag_secure) != 0;
    const int port = connection.port != 0 ? connection.port : (is_secure ? 443 : 80);
    const std::string url = std::string(is_secure ? "https://" : "http://") + std::string(connection.host.bytes()) +
                            ":" + std::to_string(port) + text::escape_url_unsafe_bytes(path.bytes());

    CURL* easy = d->easy.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Keeps "/../" and "/./" in the path as sent, instead of curl folding them.
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
    // Any version text other than exactly "HTTP/1.0" gives HTTP/1.1.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     static_cast<long>(version == Text("HTTP/1.0") ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_USERAGENT, connection.internet->user_agent.c_str());
    // Redirects are followed in send(), hop by hop, so that what goes to
    // another host can be chosen there.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    d->follow_redirects = (flags & flag_no_auto_redirect) == 0;
    d->secure = is_secure;
    // A session's proxy serves plain HTTP only; an empty proxy also keeps
    // curl from taking one from the environment.
    const std::string proxy = (!is_secure && !connection.internet->http_proxy.empty())
                                  ? "http://" + std::string(connection.internet->http_proxy.bytes())
                                  : std::string();
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    // POST is only marked here; its body is attached in send. Any other method goes out as written
    // through CURLOPT_CUSTOMREQUEST.
    if (method == Text("GET")) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == Text("POST")) {
        d->post = true;
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &curl::append_to_bytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &d->body);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::Private::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, d.get());
    return std::unique_ptr<Request>(new Request(std::move(d)));
}

// Returns false without sending when already cancelled. Each hop rebuilds the header list, because
// redirects may change the lines, and clears the previous hop's body and header flag.
bool Request::send(const Text& header_text, const Bytes& body)
{
    if (d->cancel.cancelled()) {
        return false;
    }
    std::vector<std::string> lines = header_lines(header_text.bytes());
    CURL* easy = d->easy.get();
    if (d->post) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // curl reads the body from the caller's buffer during perform, which runs entirely within
        // this call.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    const char* first_url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &first_url);
    // Every redirect target is compared with this starting origin, not with the previous hop.
    const std::string first_origin = origin_of(first_url != nullptr ? first_url : "");
    CURLcode result = CURLE_OK;
    for (int hop = 0;; ++hop) {
        if (!use_header_lines(lines)) {
            return false;
        }
        d->body.clear();
        d->bad_headers = false;
        result = curl::perform(easy, d->cancel);
        // Only a hop that completed can redirect; an error ends the loop with that result.
        const std::optional<std::string> next = result == CURLE_OK ? redirect_target(hop) : std::nullopt;
        if (!next) {
            break;
        }
        // After a 301, 302 or 303 a POST goes on as a GET without a body.
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        // 307 and 308 keep the method and body.
        if (d->post && status != 307 && status != 308) {
            d->post = false;
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            drop_lines(lines, {"Content-Type:", "Content-Length:"});
        }
        // Another host learns where the request came from only as an
        // origin, as browsers do, and gets no cookie text of the caller's.
        if (origin_of(*next) != first_origin) {
            for (std::string& line : lines) {
                if (starts_with_ignoring_case(line, "Referer:")) {
                    line = "Referer: " + first_origin + "/";
                }
            }
            // The lines are edited in place, so later hops, even back to the first origin, carry
            // no Cookie line either.
            drop_lines(lines, {"Cookie:"});
        }
        curl_easy_setopt(easy, CURLOPT_URL, next->c_str());
    }
    const char* final_url = nullptr;
    // The last hop's address; empty when curl gives none.
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url);
    d->final_url = Text(final_url != nullptr ? final_url : "");
    // A reply cut off, or with a header block that cannot be a true one, is
    // no reply.
    return result == CURLE_OK && !d->bad_headers;
}

// A header named with nothing after the colon tells curl to send none of its own. Returns false
// when curl cannot allocate a line.
bool Request::use_header_lines(const std::vector<std::string>& lines)
{
    d->headers.reset();
    for (const std::string& line : lines) {
        if (!curl::append(d->headers, line)) {
            return false;
        }
    }
    // Only what the header text says goes out: no "Expect", no Accept or
    // Content-Type of curl's own.
    bool appended = (has_line(lines, "Expect:") || curl::append(d->headers, "Expect:")) &&
                    (has_line(lines, "Accept:") || curl::append(d->headers, "Accept:"));
    // Only for POST, where curl would otherwise add a form Content-Type of its own.
    if (d->post) {
        appended = appended && (has_line(lines, "Content-Type:") || curl::append(d->headers, "Content-Type:"));
    }
    curl_easy_setopt(d->easy.get(), CURLOPT_HTTPHEADER, d->headers.get());
    return appended;
}

// Stops following when redirects are off, the status is not 3xx, there is no Location, or
// max_redirects hops were already taken. CURLINFO_REDIRECT_URL gives the target already resolved
// against the current URL.
std::optional<std::string> Request::redirect_target(int hop) const
{
    long status = 0;
    curl_easy_getinfo(d->easy.get(), CURLINFO_RESPONSE_CODE, &status);
    const char* location = nullptr;
    curl_easy_getinfo(d->easy.get(), CURLINFO_REDIRECT_URL, &location);
    if (!d->follow_redirects || status < 300 || status > 399 || location == nullptr || hop >= max_redirects) {
        return std::nullopt;
    }
    const std::string target = location;
    // A secure request never goes on over plain HTTP; nothing goes on to
    // another scheme.
    const bool to_https = starts_with_ignoring_case(target, "https://");
    if (!(to_https || (!d->secure && starts_with_ignoring_case(target, "http://")))) {
        return std::nullopt;
    }
    return target;
}

const Text& Request::final_url() const
{
    return d->final_url;
}

// An empty callback turns progress reporting off again.
void Request::set_upload_progress(std::function<void(std::int64_t sent, std::int64_t total)> progress)
{
    d->upload_progress = std::move(progress);
    CURL* easy = d->easy.get();
    if (d->upload_progress) {
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Request::Private::on_progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, d.get());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    } else {
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    }
}

// Continues where the last read stopped; e.g. a 10-byte body with 8 already read and size 5 copies
// 2, and then 0 once everything is read.
std::size_t Request::read(char* buffer, std::size_t size)
{
    const std::size_t count = std::min(size, d->body.size() - d->read_offset);
    std::copy_n(d->body.data() + d->read_offset, count, buffer);
    d->read_offset += count;
    return count;
}

const Bytes& Request::raw_headers() const
{
    return d->raw_headers;
}

// The value is the trimmed text before the first ';', and the attributes follow it. Tabs, CR or LF
// in the name, value or host would break the tab-separated line, so such input gives an empty
// Text. Defaults are host-only, path "/", not secure and expiry 0, which the store's format reads
// as a session cookie.
Text cookie_store_line(const Text& host, const Text& name, const Text& data)
{
    const std::string cookie_name = trimmed(name.bytes());
    const std::string_view all = data.bytes();
    const std::size_t semicolon = all.find(';');
    const std::string value = trimmed(all.substr(0, semicolon));
    const auto unfit = [](std::string_view text) { return text.find_first_of("\t\r\n") != std::string_view::npos; };
    const std::string host_name = lower(host.bytes());
    if (cookie_name.empty() || unfit(cookie_name) || unfit(value) || cookie_name.find(';') != std::string::npos ||
        host_name.empty() || unfit(host_name)) {
        return {};
    }
    std::string domain = host_name;
    bool tail_match = false;
    std::string path = "/";
    bool secure = false;
    long long expires = 0;
    bool max_age_seen = false;
    std::size_t position = semicolon;
    while (position != std::string_view::npos) {
        const std::size_t next = all.find(';', position + 1);
        const std::string_view attribute =
            all.substr(position + 1, next == std::string_view::npos ? next : next - position - 1);
        position = next;
        const std::size_t equals = attribute.find('=');
        // Keys compare in lower case, so "Path" and "PATH" both match; an attribute without '='
        // gets an empty argument.
        const std::string key = lower(trimmed(attribute.substr(0, equals)));
        const std::string argument =
            equals == std::string_view::npos ? std::string() : trimmed(attribute.substr(equals + 1));
        if (key == "secure") {
            secure = true;
        } else if (key == "path" && !argument.empty() && argument.front() == '/' && !unfit(argument)) {
            path = argument;
        } else if (key == "domain" && !argument.empty()) {
            std::string wanted = lower(argument);
            if (wanted.front() == '.') {
                wanted.erase(0, 1);
            }
            // A server may widen a cookie to its own domain, never to another.
            const bool own = wanted == host_name ||
                             (host_name.size() > wanted.size() &&
                              host_name.compare(host_name.size() - wanted.size(), wanted.size(), wanted) == 0 &&
                              host_name[host_name.size() - wanted.size() - 1] == '.');
            if (own && wanted.find('.') != std::string::npos) {
                domain = wanted;
                tail_match = true;
            }
        } else if (key == "max-age" && !argument.empty()) {
            // An Expires after Max-Age is ignored, but one before it is overwritten. Zero or
            // negative seconds give expiry 1, long past; a sum that would overflow is capped.
            max_age_seen = true;
            const long long seconds = std::strtoll(argument.c_str(), nullptr, 10);
            const long long now = std::time(nullptr);
            const long long latest = std::numeric_limits<long long>::max();
            expires = seconds <= 0 ? 1 : (seconds > latest - now ? latest : now + seconds);
        } else if (key == "expires" && !max_age_seen) {
            // curl_getdate gives -1 for unparsable text, which leaves the expiry as it was.
            const time_t when = curl_getdate(argument.c_str(), nullptr);
            if (when > 0) {
                expires = when;
            }
        }
    }
    // E.g. ".example.org\tTRUE\t/\tFALSE\t0\tid\t42".
    const std::string line = (tail_match ? "." + domain : domain) + "\t" + (tail_match ? "TRUE" : "FALSE") + "\t" +
                             path + "\t" + (secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" +
                             cookie_name + "\t" + value;
    return Text(std::string_view(line));
}

bool internet_set_cookie(const Text& url, const Text& name, const Text& data)
{
    std::string_view address = url.bytes();
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (starts_with_ignoring_case(address, scheme)) {
            address.remove_prefix(scheme.size());
            break;
        }
    }
    const std::string_view host = address.substr(0, address.find_first_of("/:"));
    const Text line = cookie_store_line(Text(host), name, data);
    if (line.empty()) {
        return false;
    }
    // The new handle shares the process-wide cookie store, so CURLOPT_COOKIELIST adds the line
    // there.
    curl::Easy easy = curl::make_easy(true);
    return easy && curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
}

} // namespace sonivane::platform::inet
