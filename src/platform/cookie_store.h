#pragma once

#include "text/text.h"

// The process-wide cookie store that every exchange with the cookie store
// shares (platform/curl_handles.h), fed by hand.
namespace sonivane::platform {

// Stores a cookie as if `url` ("http://host") had set it; `data` is its
// value followed by any attributes ("1; path=/"). False when it cannot be
// stored (no name, or a name or value the store cannot hold).
bool internet_set_cookie(const Text& url, const Text& name, const Text& data);

// The store's line for such a cookie (tab-separated: domain, tail match,
// path, secure, expiry, name, value), or empty when it cannot be stored.
Text cookie_store_line(const Text& host, const Text& name, const Text& data);

} // namespace sonivane::platform
