/*
 * Maps each way a transfer can end to the GBK message shown for it. done and cancelled give empty
 * text. Only the status and stall cases put a number from the outcome into their message.
 */
#include "net/failure_reason.h"

namespace sonivane::net {

Text failure_reason(const platform::TransferOutcome& outcome)
{
    using platform::TransferEnd;
    // Every case returns or breaks; the only fall-through is done into cancelled, which share the
    // empty result.
    switch (outcome.end) {
    case TransferEnd::done:
    case TransferEnd::cancelled:
        return {};
    // The status is written in decimal after the words, e.g. 404 gives the words, a space, then
    // "404".
    case TransferEnd::http_status:
        return Text("\xB7\xFE\xCE\xF1\xC6\xF7\xB7\xB5\xBB\xD8 ") + text::decimal_text(outcome.status); // 服务器返回 N
    case TransferEnd::timed_out:
        return Text("\xC1\xAC\xBD\xD3\xB3\xAC\xCA\xB1"); // 连接超时
    // Unlike timed_out, this message names the stall limit, in whole seconds from the outcome.
    case TransferEnd::stalled:
        // 连接超时：N 秒没有收到数据
        return Text("\xC1\xAC\xBD\xD3\xB3\xAC\xCA\xB1\xA3\xBA") + text::decimal_text(outcome.stall_limit.count()) +
               Text(" \xC3\xEB\xC3\xBB\xD3\xD0\xCA\xD5\xB5\xBD\xCA\xFD\xBE\xDD");
    // Breaks out to the message after the switch, the same one any end value the switch does not
    // list gets.
    case TransferEnd::cannot_connect:
        break;
    case TransferEnd::name_not_found:
        return Text("\xD5\xD2\xB2\xBB\xB5\xBD\xB7\xFE\xCE\xF1\xC6\xF7"); // 找不到服务器
    case TransferEnd::tls:
        return Text("\xD6\xA4\xCA\xE9\xBB\xF2\xBC\xD3\xC3\xDC\xC1\xAC\xBD\xD3\xB3\xF6\xB4\xED"); // 证书或加密连接出错
    case TransferEnd::no_data:
        return Text("\xB7\xFE\xCE\xF1\xC6\xF7\xC3\xBB\xD3\xD0\xB7\xB5\xBB\xD8\xCA\xFD\xBE\xDD"); // 服务器没有返回数据
    case TransferEnd::bad_reply:
        return Text(
            "\xB7\xFE\xCE\xF1\xC6\xF7\xB5\xC4\xBB\xD8\xB8\xB4\xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0"); // 服务器的回复无法识别
    case TransferEnd::redirect_loop:
        return Text("\xD6\xD8\xB6\xA8\xCF\xF2\xB4\xCE\xCA\xFD\xB9\xFD\xB6\xE0"); // 重定向次数过多
    case TransferEnd::redirect_refused:
        // 服务器转向了不允许的地址
        return Text("\xB7\xFE\xCE\xF1\xC6\xF7\xD7\xAA\xCF\xF2\xC1\xCB\xB2\xBB\xD4\xCA\xD0\xED\xB5\xC4\xB5\xD8\xD6\xB7");
    case TransferEnd::no_content:
        // 服务器返回的内容是空的
        return Text("\xB7\xFE\xCE\xF1\xC6\xF7\xB7\xB5\xBB\xD8\xB5\xC4\xC4\xDA\xC8\xDD\xCA\xC7\xBF\xD5\xB5\xC4");
    case TransferEnd::not_audio:
        return Text("\xB2\xBB\xCA\xC7\xD2\xF4\xC6\xB5\xCE\xC4\xBC\xFE"); // 不是音频文件
    case TransferEnd::cut_off:
        // 连接中断，文件不完整 for a body that was going into a file, else 连接中断
        return outcome.to_file
                   ? Text("\xC1\xAC\xBD\xD3\xD6\xD0\xB6\xCF\xA3\xAC\xCE\xC4\xBC\xFE\xB2\xBB\xCD\xEA\xD5\xFB")
                   : Text("\xC1\xAC\xBD\xD3\xD6\xD0\xB6\xCF");
    case TransferEnd::too_large:
        return Text(
            "\xB7\xFE\xCE\xF1\xC6\xF7\xB7\xB5\xBB\xD8\xB5\xC4\xCA\xFD\xBE\xDD\xB9\xFD\xB4\xF3"); // 服务器返回的数据过大
    case TransferEnd::write_failed:
        return Text("\xCE\xDE\xB7\xA8\xD0\xB4\xC8\xEB\xCE\xC4\xBC\xFE"); // 无法写入文件
    }
    return Text("\xCE\xDE\xB7\xA8\xC1\xAC\xBD\xD3\xB7\xFE\xCE\xF1\xC6\xF7"); // 无法连接服务器
}

} // namespace sonivane::net
