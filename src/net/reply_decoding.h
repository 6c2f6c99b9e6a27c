#pragma once

#include "text/text.h"

#include <atomic>
#include <optional>

namespace sonivane::net {

// A reply body in the program's code page: decoding 1 reads it as UTF-8,
// 2 as Big5 with traditional characters made simplified; anything else
// leaves it as it came. Text ends at the first NUL. Once `stop` is set the
// Big5 path gives up and returns an empty body.
Bytes decoded_reply(const Bytes& body, std::optional<int> decoding, const std::atomic<bool>* stop = nullptr);

} // namespace sonivane::net
