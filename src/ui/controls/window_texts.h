#pragma once

#include "text/text.h"

// Every caption, initial text and placeholder of the window, and the
// message captions more than one handler shows, in GBK: written once here,
// read by the window that shows them and by the handlers that compare them.
namespace sonivane::ui::texts {

inline const Text window_title("Sonivane  4.1");

// The panel buttons and the about button.
inline const Text search_panel_caption("\xB8\xE8\xC7\xFA\xB2\xE9\xD1\xAF"); // 歌曲查询
inline const Text list_panel_caption("\xBF\xCB\xC2\xA1\xCF\xC2\xD4\xD8");   // 克隆下载
inline const Text upload_panel_caption("\xB8\xE8\xC7\xFA\xC9\xCF\xB4\xAB"); // 歌曲上传
inline const Text about_caption("\xB9\xD8\xD3\xDA");                        // 关于, also the about box's caption

// The search and lookup buttons, the list panel's actions and the upload
// button.
inline const Text search_caption("\xB2\xE9\xD1\xAF");                           // 查询
inline const Text clone_caption("\xBF\xCB\xC2\xA1\xD6\xC1\xBF\xD5\xBC\xE4");    // 克隆至空间
inline const Text download_caption("\xCF\xC2\xD4\xD8\xB8\xC3\xB8\xE8\xC7\xFA"); // 下载该歌曲, also the save dialog's
inline const Text upload_caption("\xC9\xCF\xB4\xAB\xB8\xE8\xC7\xFA");           // 上传歌曲

// Captions of the player's buttons.
inline const Text listen_caption("\xCA\xD4\xCC\xFD"); // 试听
inline const Text stop_caption("\xCD\xA3\xD6\xB9");   // 停止
inline const Text pause_caption("\xD4\xDD\xCD\xA3");  // 暂停
inline const Text play_caption("\xB2\xA5\xB7\xC5");   // 播放

// The input boxes: the texts they start with (with leading blanks), and the
// placeholders written back, which the handlers recognise.
inline const Text song_name_initial_text("    \xB8\xE8\xC3\xFB"); // "    歌名"
inline const Text singer_initial_text("     \xB8\xE8\xCA\xD6");   // "     歌手"
inline const Text song_name_placeholder("\xB8\xE8\xC3\xFB");      // 歌名
inline const Text singer_placeholder("\xB8\xE8\xCA\xD6");         // 歌手
inline const Text qq_placeholder(
    "\xCA\xE4\xC8\xEB\xC2\xCC\xD7\xEAQQ\xCA\xD4\xCA\xD4\xA3\xA1"); // 输入绿钻QQ试试！, also its initial text

// 对于此软件有任何疑问 / 联系QQ:4827150 / 2014-04-20 / V4.1, on four lines.
inline const Text about_text("\xB6\xD4\xD3\xDA\xB4\xCB\xC8\xED\xBC\xFE\xD3\xD0\xC8\xCE\xBA\xCE\xD2\xC9\xCE\xCA\r\n"
                             "   \xC1\xAA\xCF\xB5QQ:4827150\r\n"
                             "          2014-04-20 \r\n"
                             "                V4.1");

inline const Text warning_caption("\xBE\xAF\xB8\xE6");                  // 警告
inline const Text friendly_caption("\xCE\xC2\xDC\xB0\xCC\xE1\xCA\xBE"); // 温馨提示

} // namespace sonivane::ui::texts
