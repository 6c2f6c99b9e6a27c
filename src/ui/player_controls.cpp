/*
 * Two handlers that keep the player's state in the button's caption: comparing the caption with
 * the shared texts decides whether to start or stop (or pause or resume), and the caption then
 * flips to the other text.
 */
#include "ui/player_controls.h"

#include "platform/media_player.h"
#include "ui/controls.h"
#include "ui/ui_texts.h"

namespace sonivane::ui {

void toggle_preview(platform::MediaPlayer& player, QPushButton& button, const QLineEdit& link_box)
{
    if (caption_of(button) == texts::listen_caption) {
        player.open(text_of(link_box));
        player.play(-1);
        set_caption(button, texts::stop_caption);
    } else {
        player.stop();
        set_caption(button, texts::listen_caption);
    }
}

void toggle_pause(platform::MediaPlayer& player, QPushButton& button)
{
    if (caption_of(button) == texts::pause_caption) {
        player.pause();
        set_caption(button, texts::play_caption);
    } else {
        player.play(-1);
        set_caption(button, texts::pause_caption);
    }
}

} // namespace sonivane::ui
