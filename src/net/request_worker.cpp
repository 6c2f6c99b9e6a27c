#include "net/request_worker.h"

#include "net/request_rules.h"
#include "platform/cookie_store.h"
#include "text/percent_encode.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace sonivane::net {

namespace {

// Redirects the engine follows at most for one request.
constexpr int max_redirects = 20;

void drop_lines(std::vector<std::string>& lines, std::initializer_list<std::string_view> names)
{
    std::erase_if(lines, [names](const std::string& line) {
        return std::any_of(names.begin(), names.end(),
                           [&line](std::string_view name) { return text::starts_with_ignoring_case(line, name); });
    });
}

// "scheme://host:port" of an absolute URL, lower-cased.
std::string origin_of(std::string_view url)
{
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return {};
    }
    const std::size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
    return std::string(lower_ascii(Text(url.substr(0, authority_end))).bytes());
}

// Where a redirect answer sends the request next, when the engine follows
// it: a secure request never goes on over plain HTTP, and nothing goes on
// to another scheme.
std::optional<std::string> redirect_target(const platform::TransferOutcome& answer, int hop, bool secure)
{
    if (!answer.replied() || answer.status < 300 || answer.status > 399 || answer.redirect_url.empty() ||
        hop >= max_redirects) {
        return std::nullopt;
    }
    const std::string& target = answer.redirect_url;
    if (text::starts_with_ignoring_case(target, "https://") ||
        (!secure && text::starts_with_ignoring_case(target, "http://"))) {
        return target;
    }
    return std::nullopt;
}

// The exchange's next hop, to `target`: after a 301, 302 or 303 a POST goes
// on as a GET without a body; another origin than the first learns where the
// request came from only as that origin, as browsers do, and gets no cookie
// text of the caller's.
void go_on_to(platform::TransferRequest& exchange, const std::string& target, long status,
              const std::string& first_origin)
{
    if (exchange.method == platform::Method::post && status != 307 && status != 308) {
        exchange.method = platform::Method::get;
        exchange.body = {};
        drop_lines(exchange.header_lines, {"Content-Type:", "Content-Length:"});
    }
    if (origin_of(target) != first_origin) {
        for (std::string& line : exchange.header_lines) {
            if (text::starts_with_ignoring_case(line, "Referer:")) {
                line = "Referer: " + first_origin + "/";
            }
        }
        drop_lines(exchange.header_lines, {"Cookie:"});
    }
    exchange.url = target;
}

// Follows the redirect answers the engine follows, hop by hop, and returns
// the last answer.
platform::TransferOutcome exchange_following_redirects(platform::TransferRequest exchange, const RequestFlags& flags)
{
    const std::string first_origin = origin_of(exchange.url);
    for (int hop = 0;; ++hop) {
        platform::TransferOutcome answer = platform::transfer(exchange);
        const std::optional<std::string> next =
            flags.no_auto_redirect ? std::nullopt : redirect_target(answer, hop, flags.secure);
        if (!next) {
            return answer;
        }
        // A 307 or 308 would send the body again as it is: never to another
        // origin, which the body (a password, a token) was not meant for.
        if (exchange.method == platform::Method::post && (answer.status == 307 || answer.status == 308) &&
            origin_of(*next) != first_origin) {
            answer.end = platform::TransferEnd::redirect_refused;
            return answer;
        }
        go_on_to(exchange, *next, answer.status, first_origin);
    }
}

std::string first_address(const Text& host, int port, const Text& path, bool secure)
{
    const int port_to_use = port != 0 ? port : (secure ? 443 : 80);
    return std::string(secure ? "https://" : "http://") + std::string(host.bytes()) + ":" +
           std::to_string(port_to_use) + text::escape_url_unsafe_bytes(path.bytes());
}

// The first hop of the exchange a request asks for, to `host` and `port`.
platform::TransferRequest first_exchange(const WebRequest& request, const RequestFlags& flags, const Text& host,
                                         int port)
{
    const bool post = request.method == 1;
    const Text caller_headers = request.headers.value_or(Text());
    static const Bytes no_body;
    const Bytes& post_data = request.post_data ? *request.post_data : no_body;
    const Text proxy = request.proxy.value_or(Text());

    platform::TransferRequest exchange;
    exchange.method = post ? platform::Method::post : platform::Method::get;
    exchange.url = first_address(host, port, url_path(request.url), flags.secure);
    exchange.path_as_is = true;
    exchange.version = platform::HttpVersion::http_1_1;
    exchange.user_agent = std::string(user_agent_for(caller_headers).bytes());
    exchange.header_lines = header_lines(assemble_header_text(caller_headers, request.url, post ? "POST" : "GET",
                                                              post_data, request.cookies.value_or(Text())));
    exchange.client_headers = false;
    // Only a POST carries a body; it is passed on, never copied.
    exchange.body = post ? std::string_view(post_data) : std::string_view();
    exchange.cookie_store = !flags.no_cookies;
    // The proxy serves plain HTTP only; none also keeps the environment's out.
    exchange.proxy = (!flags.secure && !proxy.empty()) ? "http://" + std::string(proxy.bytes()) : std::string();
    if (request.upload_progress) {
        exchange.progress = [&request](const platform::TransferProgress& moved) {
            request.upload_progress(moved.sent, moved.send_total);
        };
    }
    return exchange;
}

// Stores the cookies the response sets under the host that set them (after
// a redirect, not the first one) and keeps their chain.
void keep_cookies(WebResponse& response)
{
    const ResponseCookies cookies = parse_response_cookies(Text(response.header_block));
    const Text setting_host = Text("http://") + url_host(Text(response.final_url));
    for (const ResponseCookie& cookie : cookies.cookies) {
        platform::internet_set_cookie(setting_host, cookie.name, cookie.data);
    }
    response.cookie_chain = cookies.chain;
}

} // namespace

WebResponse request_worker(const WebRequest& request)
{
    const bool secure = is_secure_request(request.url);
    const Text host = url_host(request.url);
    const int port = request_port(request.url, secure);
    const RequestFlags flags =
        request_flags(request.cookies.value_or(Text()), request.allow_redirect.value_or(true), secure);

    WebResponse response;
    response.url = request.url;
    if (!is_host_name(host) || port < 0 || port > 65535) {
        return response;
    }
    platform::TransferRequest exchange = first_exchange(request, flags, host, port);
    exchange.cancel = request.cancel;
    static_cast<platform::TransferOutcome&>(response) = exchange_following_redirects(std::move(exchange), flags);

    // A header block that cannot be a true one makes no reply, and nothing
    // of what did not come as a reply is kept.
    if (response.replied() && !is_true_header_block(response.header_block)) {
        response.end = platform::TransferEnd::bad_reply;
    }
    if (!response.replied()) {
        response.body.clear();
        response.header_block.clear();
        return response;
    }
    keep_cookies(response);
    return response;
}

} // namespace sonivane::net
