/*
 * Performs one blocking GET, collects every body byte through curl::append_to_bytes into the
 * result, and sorts the ending into reply, timed_out, cut_off or no_connection.
 */
#include "platform/http_get.h"

#include "platform/curl_handles.h"
#include "text/percent_encode.h"

#include <algorithm>
#include <string>

namespace sonivane::platform {

GetResult http_get(const Text& url, const Text& user_agent, std::chrono::milliseconds timeout)
{
    GetResult outcome;
    // An empty URL, or a handle or header list that cannot be made, returns the default result:
    // no_connection with status 0.
    if (url.empty()) {
        return outcome;
    }
    curl::Easy easy = curl::make_easy();
    curl::Slist headers;
    if (!easy || !curl::append(headers, "Accept: */*")) {
        return outcome;
    }
    const std::string address = text::escape_url_unsafe_bytes(url.bytes());
    Bytes& body = outcome.body;
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
    // curl reads 0 as "no limit"; a limit that is already over stays over.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(timeout.count())));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &curl::append_to_bytes);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
    if (result == CURLE_OK) {
        outcome.end = GetEnd::reply;
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        outcome.end = GetEnd::timed_out;
    } else {
        // Any other error after a status line is cut_off, and the bytes received so far stay in
        // body; with no status it is no_connection.
        outcome.end = outcome.status != 0 ? GetEnd::cut_off : GetEnd::no_connection;
    }
    return outcome;
}

} // namespace sonivane::platform
