#pragma once

#include "platform/transfer.h"
#include "text/text.h"

namespace sonivane::net {

// Why an exchange failed, in the words the user reads: "连接超时",
// "无法连接服务器", "服务器返回 404", ... One vocabulary for the search, the
// downloads and the upload. Empty when it did not fail: a 2xx reply, or a
// cancel the user asked for.
Text failure_reason(const platform::TransferOutcome& outcome);

} // namespace sonivane::net
