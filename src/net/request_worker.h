#pragma once

#include "net/web_request.h"
#include "platform/transfer.h"

namespace sonivane::net {

// The body of a request's worker thread: carries out the exchange that
// `request` asks for (its url already has its scheme), stores the cookies
// the response sets in the process-wide store, and returns the response
// body, the raw header block and the cookie chain. A request that cannot be
// made, or no whole and true reply, gives an empty body, an empty header
// block and no cookie. Once the request's cancel token is cancelled it stops
// as soon as it can. The
// body is returned as it came: decoding is the caller's. The request's
// upload_progress, when set, is called on the worker thread as the body
// goes out.
WebResponse request_worker(const WebRequest& request);

} // namespace sonivane::net
