#pragma once

#include "net/request_record.h"
#include "platform/internet_client.h"

#include <cstdint>
#include <functional>

namespace sonivane::net {

// The body of a request's worker thread: reads the record from the stream,
// carries out the exchange, stores the cookies the response sets in the
// process-wide store, and writes the record back with the body (slot 0),
// the cookie chain (slot 1) and the raw header block (slot 5). When the
// record cannot be read it writes nothing. Once `cancel` is set it stops as
// soon as it can and writes nothing more. `upload_progress`, when set, is
// called on the worker thread as the request body goes out (bytes sent,
// bytes in all).
void request_worker(RequestStream& stream, const platform::inet::CancelToken& cancel,
                    const std::function<void(std::int64_t sent, std::int64_t total)>& upload_progress = {});

} // namespace sonivane::net
