#pragma once

#include "text/codepage.h"
#include "text/text.h"

#include <QString>

#include <string_view>

// Every caption, initial text and placeholder of the window, and the
// message captions more than one handler shows: written once here, read by
// the window that shows them and by the handlers that compare them.
namespace sonivane::ui::texts {

// One text of the window, written as the characters it shows. The window
// shows it as it is; a handler reads it as GBK text, converted where it is
// compared, so that start-up converts nothing.
class WindowText {
public:
    constexpr explicit WindowText(std::u16string_view characters) : m_characters(characters) {}

    QString shown() const
    {
        return QString::fromUtf16(m_characters.data(), static_cast<qsizetype>(m_characters.size()));
    }
    operator Text() const { return codepage::gbk_from_utf16(m_characters); }

private:
    std::u16string_view m_characters;
};

inline constexpr WindowText window_title{u"Sonivane  4.1"};

// The panel buttons and the about button (also the about box's caption).
inline constexpr WindowText search_panel_caption{u"歌曲查询"};
inline constexpr WindowText list_panel_caption{u"克隆下载"};
inline constexpr WindowText upload_panel_caption{u"歌曲上传"};
inline constexpr WindowText about_caption{u"关于"};
// The history window's button.
inline constexpr WindowText history_caption{u"历史记录"};

// The search and lookup buttons, the list panel's actions (the download
// button's caption is also the save dialog's) and the upload button.
inline constexpr WindowText search_caption{u"查询"};
inline constexpr WindowText clone_caption{u"克隆至空间"};
inline constexpr WindowText download_caption{u"下载该歌曲"};
inline constexpr WindowText upload_caption{u"上传歌曲"};
// Stops the upload while it runs.
inline constexpr WindowText cancel_caption{u"取消"};

// Captions of the player's buttons.
inline constexpr WindowText listen_caption{u"试听"};
inline constexpr WindowText stop_caption{u"停止"};
inline constexpr WindowText pause_caption{u"暂停"};
inline constexpr WindowText play_caption{u"播放"};

// The input boxes: the texts they start with (with leading blanks), and the
// placeholders written back, which the handlers recognise. The QQ box's
// placeholder is also its initial text.
inline constexpr WindowText song_name_initial_text{u"    歌名"};
inline constexpr WindowText singer_initial_text{u"     歌手"};
inline constexpr WindowText song_name_placeholder{u"歌名"};
inline constexpr WindowText singer_placeholder{u"歌手"};
inline constexpr WindowText qq_placeholder{u"输入绿钻QQ试试！"};

// The about box's text, on four lines.
inline constexpr WindowText about_text{u"对于此软件有任何疑问\r\n"
                                       u"   联系QQ:4827150\r\n"
                                       u"          2014-04-20 \r\n"
                                       u"                V4.1"};

inline constexpr WindowText warning_caption{u"警告"};
inline constexpr WindowText friendly_caption{u"温馨提示"};

} // namespace sonivane::ui::texts
