/*
 * Turns a cookie given by hand into one line of the Netscape cookie-file format and adds it to the
 * shared libcurl store. internet_set_cookie takes the host from the url, cookie_store_line checks
 * name, value and host and joins the seven fields, and cookie_attributes reads the attributes
 * after the value as a Set-Cookie line from that host would be read.
 */
#include "platform/cookie_store.h"

#include "platform/curl_handles.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace sonivane::platform {

namespace {

std::string trimmed(std::string_view text)
{
    return std::string(text::trim(text, " \t"));
}

std::string lower(std::string_view text)
{
    return std::string(text::lower_ascii(Text(text)).bytes());
}

// A text the store's tab-separated lines cannot hold.
bool unfit(std::string_view text)
{
    // Tabs separate the store's fields and a line break would end the line early.
    return text.find_first_of("\t\r\n") != std::string_view::npos;
}

// What a cookie's attributes make of it in the store.
struct CookieAttributes {
    std::string domain;
    bool tail_match = false;
    std::string path = "/";
    bool secure = false;
    long long expires = 0; // 0: when the program ends
};

// A server may widen a cookie to its own domain, never to another.
bool own_domain(const std::string& wanted, const std::string& host_name)
{
    return wanted == host_name || (host_name.size() > wanted.size() &&
                                   host_name.compare(host_name.size() - wanted.size(), wanted.size(), wanted) == 0 &&
                                   host_name[host_name.size() - wanted.size() - 1] == '.');
}

// The attributes after a cookie's value (`attributes` starts at its first
// ";"), for a cookie that `host_name` set.
CookieAttributes cookie_attributes(std::string_view attributes, const std::string& host_name)
{
    CookieAttributes kept;
    kept.domain = host_name;
    bool max_age_seen = false;
    // position points at the ';' before each attribute; for "; path=/a; secure" the first pass
    // reads " path=/a" (up to the ';' at index 9) and the second " secure".
    std::size_t position = attributes.empty() ? std::string_view::npos : 0;
    while (position != std::string_view::npos) {
        const std::size_t next = attributes.find(';', position + 1);
        const std::string_view attribute =
            attributes.substr(position + 1, next == std::string_view::npos ? next : next - position - 1);
        position = next;
        const std::size_t equals = attribute.find('=');
        const std::string key = lower(trimmed(attribute.substr(0, equals)));
        const std::string argument =
            equals == std::string_view::npos ? std::string() : trimmed(attribute.substr(equals + 1));
        if (key == "secure") {
            kept.secure = true;
        } else if (key == "path" && !argument.empty() && argument.front() == '/' && !unfit(argument)) {
            kept.path = argument;
        } else if (key == "domain" && !argument.empty()) {
            const std::string wanted = lower(argument.front() == '.' ? argument.substr(1) : argument);
            // A domain with no dot is ignored, so "domain=com" from host "x.com" leaves the cookie
            // on "x.com".
            if (own_domain(wanted, host_name) && wanted.find('.') != std::string::npos) {
                kept.domain = wanted;
                kept.tail_match = true;
            }
        } else if (key == "max-age" && !argument.empty()) {
            max_age_seen = true;
            // strtoll gives 0 for a non-number, so such a value, like zero or a negative one,
            // stores expiry 1, already past; a sum that would overflow is clamped to the largest
            // value.
            const long long seconds = std::strtoll(argument.c_str(), nullptr, 10);
            const long long now = std::time(nullptr);
            const long long latest = std::numeric_limits<long long>::max();
            kept.expires = seconds <= 0 ? 1 : (seconds > latest - now ? latest : now + seconds);
        } else if (key == "expires" && !max_age_seen) {
            // curl_getdate gives -1 for a date it cannot read; any value not above zero keeps the
            // cookie until the program ends. An Expires before Max-Age is read but later
            // overwritten.
            if (const time_t when = curl_getdate(argument.c_str(), nullptr); when > 0) {
                kept.expires = when;
            }
        }
    }
    return kept;
}

} // namespace

Text cookie_store_line(const Text& host, const Text& name, const Text& data)
{
    // Only the part of data before its first ';' is the value; the rest goes to cookie_attributes.
    const std::string cookie_name = trimmed(name.bytes());
    const std::string_view all = data.bytes();
    const std::size_t semicolon = all.find(';');
    const std::string value = trimmed(all.substr(0, semicolon));
    const std::string host_name = lower(host.bytes());
    if (cookie_name.empty() || unfit(cookie_name) || unfit(value) || cookie_name.find(';') != std::string::npos ||
        host_name.empty() || unfit(host_name)) {
        return {};
    }
    const CookieAttributes kept =
        cookie_attributes(semicolon == std::string_view::npos ? std::string_view() : all.substr(semicolon), host_name);
    const std::string line = (kept.tail_match ? "." + kept.domain : kept.domain) + "\t" +
                             (kept.tail_match ? "TRUE" : "FALSE") + "\t" + kept.path + "\t" +
                             (kept.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(kept.expires) + "\t" +
                             cookie_name + "\t" + value;
    return Text(std::string_view(line));
}

bool internet_set_cookie(const Text& url, const Text& name, const Text& data)
{
    std::string_view address = url.bytes();
    for (const std::string_view scheme : {"http://", "https://"}) {
        // The scheme is matched ignoring case; a url without one is read from its start as the
        // host.
        if (text::starts_with_ignoring_case(address, scheme)) {
            address.remove_prefix(scheme.size());
            break;
        }
    }
    const std::string_view host = address.substr(0, address.find_first_of("/:"));
    const Text line = cookie_store_line(Text(host), name, data);
    if (line.empty()) {
        return false;
    }
    // False as well when no handle can be made, for instance when libcurl or its shared store
    // could not be set up.
    return curl::add_cookie_line(std::string(line.bytes()));
}

} // namespace sonivane::platform
