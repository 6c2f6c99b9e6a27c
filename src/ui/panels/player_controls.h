#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace sonivane::desktop {
class MediaPlayer;
}

// The buttons that drive the one player: the preview buttons of the search
// and upload panels (按钮10, 按钮6) and the list panel's pause button
// (按钮11). Each decides from its own caption only, never from the player.
namespace sonivane::ui {

// 试听: open the box's text and play it, caption 停止; 停止: stop, caption 试听.
void toggle_preview(desktop::MediaPlayer& player, QPushButton& button, const QLineEdit& link_box);

// 暂停: pause, caption 播放; 播放: play on from where it was, caption 暂停.
void toggle_pause(desktop::MediaPlayer& player, QPushButton& button);

// The player's line: why it cannot be heard, shown above whatever lies under
// the panels; hidden when there is nothing to say.
void show_player_problem(QLabel& line, const QString& problem);

} // namespace sonivane::ui
