#pragma once

#include "text/text.h"

#include <chrono>

namespace sonivane::platform {

// How a GET ended.
enum class GetEnd {
    reply,         // a whole reply arrived (any status)
    no_connection, // no connection could be made, or no reply came on it
    timed_out,     // the time-out passed first
    cut_off,       // the reply broke off before its end
};

struct GetResult {
    GetEnd end = GetEnd::no_connection;
    long status = 0; // of the reply, 0 when none came
    Bytes body;      // every body byte that arrived
};

// One blocking HTTP GET: protocol HTTP/1.0, the given user agent,
// "Accept: */*", redirects followed, the URL sent as given except that a
// blank (or another byte a URL cannot hold) goes out escaped, %20 for a
// blank. `timeout` counts over the whole exchange. An empty URL makes no
// request and ends as no_connection.
GetResult http_get(const Text& url, const Text& user_agent, std::chrono::milliseconds timeout);

} // namespace sonivane::platform
