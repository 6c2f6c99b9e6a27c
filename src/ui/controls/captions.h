#pragma once

#include "text/text.h"

// Texts of the window that more than one feature shows or compares, in GBK.
namespace sonivane::ui::texts {

inline const Text song_name_placeholder("\xB8\xE8\xC3\xFB");                                    // 歌名
inline const Text singer_placeholder("\xB8\xE8\xCA\xD6");                                       // 歌手
inline const Text qq_placeholder("\xCA\xE4\xC8\xEB\xC2\xCC\xD7\xEAQQ\xCA\xD4\xCA\xD4\xA3\xA1"); // 输入绿钻QQ试试！

inline const Text about_caption("\xB9\xD8\xD3\xDA"); // 关于
// 对于此软件有任何疑问 / 联系QQ:4827150 / 2014-04-20 / V4.1, on four lines.
inline const Text about_text("\xB6\xD4\xD3\xDA\xB4\xCB\xC8\xED\xBC\xFE\xD3\xD0\xC8\xCE\xBA\xCE\xD2\xC9\xCE\xCA\r\n"
                             "   \xC1\xAA\xCF\xB5QQ:4827150\r\n"
                             "          2014-04-20 \r\n"
                             "                V4.1");

inline const Text warning_caption("\xBE\xAF\xB8\xE6");                  // 警告
inline const Text friendly_caption("\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE"); // 温馨提示

// Captions of the player's buttons.
inline const Text listen_caption("\xCA\xD4\xCC\xFD"); // 试听
inline const Text stop_caption("\xCD\xA3\xD6\xB9");   // 停止
inline const Text pause_caption("\xD4\xDD\xCD\xA3");  // 暂停
inline const Text play_caption("\xB2\xA5\xB7\xC5");   // 播放

} // namespace sonivane::ui::texts
