/*
 * Implements the request rules as plain text work over the Text helpers, whose positions start at
 * 1 and whose find returns -1 on no match. URL pieces build on url_host: url_path searches for the
 * host it returns, and the port functions read the authority after a fixed scheme prefix. Headers
 * are assembled into one CR LF text that header_lines splits again, and a reply's raw header block
 * is read line by line for its cookies.
 */
#include "net/request_rules.h"

#include <algorithm>
#include <climits>

namespace sonivane::net {

namespace {

const Text crlf("\r\n");

bool contains_ignoring_case(const Text& text, const Text& word)
{
    return find(text, word, 1, true) != -1;
}

Text replace_all(const Text& text, const Text& from, const Text& to)
{
    // An empty `from` comes back unchanged; otherwise each match moves `position` forward by at
    // least one byte, so the loop ends.
    if (from.empty()) {
        return text;
    }
    Text out;
    int position = 1;
    for (int at = find(text, from, position); at != -1; at = find(text, from, position)) {
        // For "a-b-c" with "-" to "+", matches at 2 and 4 build "a+b+", and the tail "c" is
        // appended after the loop.
        out += middle(text, position, at - position) + to;
        position = at + from.size();
    }
    return out + middle(text, position, text.size());
}

Text after(const Text& text, int position)
{
    return middle(text, position, text.size());
}

// The leading decimal number of `text`, a fraction dropped; 0 when it does
// not start with a digit.
int leading_number(const Text& text)
{
    long long value = 0;
    for (int i = 1; i <= text.size(); ++i) {
        const unsigned char byte = text.byte_at(i);
        if (byte < '0' || byte > '9') {
            break;
        }
        value = value * 10 + (byte - '0');
        // Checked after each digit, so a long run of digits stops at INT_MAX instead of
        // overflowing; "8080/x" gives 8080.
        if (value > INT_MAX) {
            return INT_MAX;
        }
    }
    return static_cast<int>(value);
}

// The port written in the authority that follows a scheme prefix of
// `prefix_length` bytes, or -1 when the authority names none.
int authority_port(const Text& url, int prefix_length)
{
    const int slash = find(url, "/", prefix_length + 1);
    const Text authority =
        slash == -1 ? after(url, prefix_length + 1) : middle(url, prefix_length + 1, slash - prefix_length - 1);
    const int colon = find(authority, ":");
    return colon == -1 ? -1 : leading_number(after(authority, colon + 1));
}

} // namespace

Text trim_blanks(const Text& text)
{
    return Text(text::trim(text.bytes()));
}

bool is_secure_request(const Text& url)
{
    return find(lower_ascii(url), "https://") != -1;
}

Text url_host(const Text& url)
{
    Text host = replace_all(replace_all(url, "https://", ""), "http://", "");
    if (const int slash = find(host, "/"); slash != -1) {
        host = left(host, slash - 1);
    }
    if (const int colon = find(host, ":"); colon != -1) {
        host = left(host, colon - 1);
    }
    return lower_ascii(host);
}

Text url_path(const Text& url)
{
    // The host came back lower-cased, so it is found ignoring case; the slash search starts there,
    // which passes over the scheme's slashes.
    const int host_at = find(url, url_host(url), 1, true);
    const int slash = find(url, "/", host_at);
    return slash == -1 ? Text("/") : after(url, slash);
}

int url_port(const Text& url)
{
    const int port = authority_port(url, 7);
    return port == -1 ? 80 : port;
}

int request_port(const Text& url, bool secure)
{
    if (!secure) {
        return url_port(url);
    }
    if (lower_ascii(left(url, 8)) == Text("https://")) {
        if (const int port = authority_port(url, 8); port > 0) {
            return port;
        }
    }
    return 443;
}

Text text_before(const Text& text, const Text& marker, int start, bool ignore_case)
{
    const int at = find(text, marker, start <= 0 ? 1 : start, ignore_case);
    return at == -1 ? Text() : middle(text, 1, at - 1);
}

Text text_between_quoted(const Text& text, const Text& left, const Text& right, int start, bool case_sensitive)
{
    // "#引号" is the marker texts' way of writing a double quote.
    static const Text quote_word("#\xD2\xFD\xBA\xC5");
    const Text left_marker = replace_all(left, quote_word, "\"");
    const Text right_marker = replace_all(right, quote_word, "\"");
    const int left_at = find(text, left_marker, start <= 0 ? 1 : start, !case_sensitive);
    if (left_at == -1) {
        return {};
    }
    const Text rest = after(text, left_at + left_marker.size());
    const int right_at = find(rest, right_marker, start <= 0 ? 1 : start, !case_sensitive);
    return right_at == -1 ? Text() : text::left(rest, right_at - 1);
}

Text user_agent_for(const Text& header_text)
{
    if (contains_ignoring_case(header_text, "User-Agent:")) {
        // The value runs up to the next CR LF, so a User-Agent line with none after it yields an
        // empty text.
        return trim_blanks(text_between_quoted(header_text, "User-Agent:", crlf, 0, false));
    }
    return "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
           ".NET CLR 3.5.21022)";
}

Text assemble_header_text(const Text& caller_headers, const Text& url, const Text& method, const Bytes& post_data,
                          const Text& cookies)
{
    Text text = caller_headers;
    // Matched ignoring case anywhere, so any line holding "Accept", such as Accept-Language,
    // already keeps the default Accept line out.
    if (!contains_ignoring_case(text, "Accept")) {
        text += "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
                "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
                "application/msword, */*\r\n";
    }
    // Checked before Referer because "RefererNo" contains "Referer"; with the marker in any case
    // no Referer line is added, even when only the exact-case one is removed.
    if (contains_ignoring_case(text, "RefererNo")) {
        // The marker only suppresses the line; the exact-case one goes.
        if (const int at = find(text, "RefererNo"); at != -1) {
            text = left(text, at - 1) + after(text, at + 9);
        }
    } else if (!contains_ignoring_case(text, "Referer")) {
        text += Text("Referer: ") + url + crlf;
    }
    if (!contains_ignoring_case(text, "Accept-Language")) {
        text += "Accept-Language: zh-cn\r\n";
    }
    // The method is compared exactly, so only "POST" with a nonempty body gets Content-Type and a
    // Content-Length counting the body's bytes.
    if (method == Text("POST") && !post_data.empty()) {
        if (!contains_ignoring_case(text, "Content-Type")) {
            text += "Content-Type: application/x-www-form-urlencoded\r\n";
        }
        if (!contains_ignoring_case(text, "Content-Length")) {
            text += Text("Content-Length: ") + text::decimal_text(static_cast<std::int64_t>(post_data.size())) + crlf;
        }
    }
    if (!cookies.empty()) {
        text += Text("Cookie: ") + cookies + "\r\n\r\n";
    }
    return text;
}

bool is_host_name(const Text& host)
{
    const std::string_view name = host.bytes();
    // Checked byte by byte, so a bracketed IPv6 address or any non-ASCII name is refused.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

RequestFlags request_flags(const Text& cookies, bool redirects_allowed, bool secure)
{
    // Cookies made only of blanks count as none, so the transfer then uses the process-wide store.
    return {!trim_blanks(cookies).empty(), !redirects_allowed, secure};
}

std::vector<std::string> header_lines(const Text& header_text)
{
    const std::string_view text = header_text.bytes();
    std::vector<std::string> lines;
    // `<=` lets a last line without CR LF through: "A: 1\r\n\r\nB: 2" gives "A: 1" and "B: 2",
    // skipping the empty line; an empty text gives no lines.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find("\r\n", start), text.size());
        if (end > start) {
            lines.emplace_back(text.substr(start, end - start));
        }
        start = end + 2;
    }
    return lines;
}

bool is_true_header_block(std::string_view header_block)
{
    return header_block.size() <= max_header_block && header_block.find('\0') == std::string_view::npos;
}

ResponseCookies parse_response_cookies(const Text& header_block)
{
    static const Text set_cookie("Set-Cookie: ");
    ResponseCookies result;
    if (!contains_ignoring_case(header_block, set_cookie)) {
        return result;
    }
    int position = 1;
    while (position <= header_block.size()) {
        const int line_feed = find(header_block, "\n", position);
        // The last line may lack a line feed; size + 1 makes it run to the end of the block.
        const int end = line_feed == -1 ? header_block.size() + 1 : line_feed;
        Text line = middle(header_block, position, end - position);
        position = end + 1;
        // Dropping one trailing CR lets both LF and CR LF line ends work.
        if (!line.empty() && line.byte_at(line.size()) == '\r') {
            line = left(line, line.size() - 1);
        }
        if (!contains_ignoring_case(line, set_cookie)) {
            continue;
        }
        // Takes the bytes after the 12-byte prefix: "Set-Cookie: sid=ab; Path=/" gives chain
        // "sid=ab;", name "sid" and data "ab; Path=/".
        const Text cookie = after(line, set_cookie.size() + 1);
        result.chain += text_before(cookie, ";", 1, false) + ";";
        const int equals = find(cookie, "=");
        if (equals == -1) {
            result.cookies.push_back({Text(), cookie});
        } else {
            result.cookies.push_back({left(cookie, equals - 1), after(cookie, equals + 1)});
        }
    }
    return result;
}

} // namespace sonivane::net
