/*
 * Drives the one shared media player from buttons that decide what to do from their own caption
 * alone, acting and then flipping that caption, and shows or hides the player's problem line.
 */
#include "ui/panels/player_controls.h"

#include "desktop/media_player.h"
#include "ui/controls/controls.h"
#include "ui/controls/window_texts.h"

namespace sonivane::ui {

void toggle_preview(desktop::MediaPlayer& player, QPushButton& button, const QLineEdit& link_box)
{
    // Any caption but the listen caption counts as stop, so the button always falls back to
    // listen.
    if (caption_of(button) == texts::listen_caption) {
        player.open(text_of(link_box));
        player.play(-1);
        set_caption(button, texts::stop_caption);
    } else {
        player.stop();
        set_caption(button, texts::listen_caption);
    }
}

void toggle_pause(desktop::MediaPlayer& player, QPushButton& button)
{
    // Likewise any caption but the pause caption resumes playing.
    if (caption_of(button) == texts::pause_caption) {
        player.pause();
        set_caption(button, texts::play_caption);
    } else {
        player.play(-1);
        set_caption(button, texts::pause_caption);
    }
}

void show_player_problem(QLabel& line, const QString& problem)
{
    line.setText(problem);
    line.setAccessibleName(problem);
    // An empty text hides the line; raise() keeps it above the panels.
    line.setVisible(!problem.isEmpty());
    line.raise();
}

} // namespace sonivane::ui
