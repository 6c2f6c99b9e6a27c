/*
 * Each decoding path turns the bytes into text, converts it through the codepage helpers and turns
 * the result back into bytes; only the Big5 path sees `stop`.
 */
#include "net/reply_decoding.h"

#include "text/codepage.h"

namespace sonivane::net {

Bytes decoded_reply(const Bytes& body, std::optional<int> decoding, const std::atomic<bool>* stop)
{
    if (decoding == 1) {
        return bytes_from_text(codepage::gbk_from_utf8(text_from_bytes(body).bytes()));
    }
    if (decoding == 2) {
        return bytes_from_text(
            codepage::simplified_chinese(codepage::gbk_from_big5(text_from_bytes(body).bytes()), stop));
    }
    return body;
}

} // namespace sonivane::net
