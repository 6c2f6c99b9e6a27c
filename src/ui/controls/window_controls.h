#pragma once

#include "ui/controls/controls.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace sonivane::desktop {
class BrowserView;
class MediaPlayer;
} // namespace sonivane::desktop

// The window's controls, grouped by panel. Each control's objectName is its
// form name (按钮1, 编辑框3, ...); the members carry their roles. A feature
// takes only the panel it works on (and the player or browser view when it
// uses them), so no feature reaches into another's controls.
namespace sonivane::ui {

// 分组框1: song search.
struct SearchPanel {
    QGroupBox* box = nullptr;              // 分组框1
    QPushButton* preview_button = nullptr; // 按钮10
    QLabel* status_label = nullptr;        // 标签1
    QLabel* unseen_label = nullptr;        // 透明标签4
    EditBox* result_box = nullptr;         // 编辑框3
    QPushButton* search_button = nullptr;  // 按钮1
    EditBox* singer_box = nullptr;         // 编辑框5
    EditBox* song_name_box = nullptr;      // 编辑框4
    // Under the panel (a child of the window): the verdict on the link found.
    QLabel* verdict_line = nullptr; // 查询链接检查
};

// 分组框2: background-music list, pick, clone and download.
struct ListPanel {
    QGroupBox* box = nullptr;               // 分组框2
    QPushButton* pause_button = nullptr;    // 按钮11
    QPushButton* clone_button = nullptr;    // 按钮7
    QPushButton* download_button = nullptr; // 按钮8
    QPushButton* lookup_button = nullptr;   // 按钮4
    EditBox* qq_box = nullptr;              // 编辑框6
    QLabel* picked_link_label = nullptr;    // 标签3
    // Under the panel (a child of the window): the verdict on the link picked.
    QLabel* verdict_line = nullptr; // 克隆链接检查
};

// 分组框3: song upload.
struct UploadPanel {
    QGroupBox* box = nullptr;                     // 分组框3
    QPushButton* upload_preview_button = nullptr; // 按钮6
    QLabel* upload_status_label = nullptr;        // 标签2
    EditBox* link_box = nullptr;                  // 编辑框7
    QPushButton* upload_button = nullptr;         // 超级按钮1
    // Shown only while uploading, in the link box's place.
    QProgressBar* progress_bar = nullptr; // 上传进度
    QPushButton* cancel_button = nullptr; // 上传取消
    // Under the panel (a child of the window): the verdict on the link.
    QLabel* verdict_line = nullptr; // 上传链接检查
    // Under the verdict (a child of the window): a file uploaded before
    // whose link is shown again rather than sent again. Empty when not.
    QLabel* earlier_line = nullptr; // 上传重复提示
};

struct WindowControls {
    QWidget* window = nullptr;
    QPushButton* about_button = nullptr;          // 按钮9
    QPushButton* upload_panel_button = nullptr;   // 按钮5
    QPushButton* search_panel_button = nullptr;   // 按钮3
    QPushButton* list_panel_button = nullptr;     // 按钮2
    desktop::MediaPlayer* media_player = nullptr; // 媒体播放1
    desktop::BrowserView* browser_view = nullptr; // 超文本浏览框1
    // A line of its own, over the top of the area below the panels: why the
    // player cannot be heard. Hidden while there is nothing to say.
    QLabel* player_problem_label = nullptr; // 播放提示
    // Opens the history window (Ctrl+H does too), in the free space
    // between the panel buttons and 关于.
    QPushButton* history_button = nullptr; // 历史按钮
    // A line of its own at the window's foot: what the user must hear about
    // the history (damaged and started anew, cannot be kept). Hidden else.
    QLabel* history_notice = nullptr; // 历史记录提示
    SearchPanel search;
    ListPanel list;
    UploadPanel upload;
};

} // namespace sonivane::ui
