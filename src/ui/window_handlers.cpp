#include "ui/window_handlers.h"

#include "desktop/message_box.h"
#include "ui/controls/window_texts.h"

namespace sonivane::ui {

void restore_placeholders(WindowControls& controls)
{
    if (text_of(*controls.list.qq_box).empty()) {
        set_text(*controls.list.qq_box, texts::qq_placeholder);
    }
    SearchPanel& search = controls.search;
    // Both are written back even when only one was empty.
    if (text_of(*search.song_name_box).empty() || text_of(*search.singer_box).empty()) {
        set_text(*search.song_name_box, texts::song_name_placeholder);
        set_text(*search.singer_box, texts::singer_placeholder);
    }
}

void restore_placeholder(EditBox& box, const Text& placeholder)
{
    if (text_of(box).empty()) {
        set_text(box, placeholder);
    }
}

void on_song_name_changed(SearchPanel& panel)
{
    panel.search_button->show();
}

void on_singer_changed(SearchPanel& panel)
{
    if (text_of(*panel.song_name_box) != texts::song_name_placeholder &&
        text_of(*panel.singer_box) != texts::singer_placeholder) {
        panel.search_button->setEnabled(true);
    }
}

void show_about_box()
{
    desktop::message_box(texts::about_text, texts::about_caption);
}

} // namespace sonivane::ui
