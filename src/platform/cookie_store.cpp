#include "platform/cookie_store.h"

#include "platform/curl_handles.h"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace sonivane::platform {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           text::lower_ascii(Text(text.substr(0, prefix.size()))) == text::lower_ascii(Text(prefix));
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
            max_age_seen = true;
            const long long seconds = std::strtoll(argument.c_str(), nullptr, 10);
            const long long now = std::time(nullptr);
            const long long latest = std::numeric_limits<long long>::max();
            expires = seconds <= 0 ? 1 : (seconds > latest - now ? latest : now + seconds);
        } else if (key == "expires" && !max_age_seen) {
            const time_t when = curl_getdate(argument.c_str(), nullptr);
            if (when > 0) {
                expires = when;
            }
        }
    }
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
    return curl::add_cookie_line(std::string(line.bytes()));
}

} // namespace sonivane::platform
