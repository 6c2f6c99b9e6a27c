#pragma once

#include "ui/controls/window_controls.h"

#include <initializer_list>

// The window's own behaviour: the input boxes' placeholders, the search
// button's showing and enabling, and the about box.
namespace sonivane::ui {

// A press on the window's background: an empty QQ box gets its placeholder;
// when the song-name box or the singer box is empty, both get theirs.
void restore_placeholders(WindowControls& controls);

// Focus lost: an empty box gets `placeholder`; any other text stays.
void restore_placeholder(EditBox& box, const Text& placeholder);

// Focus that came by keyboard: a box that shows one of its `hints` (the
// word it starts with, its placeholder) is emptied, as a press in it
// empties it; what the user typed stays.
void clear_hint(EditBox& box, std::initializer_list<Text> hints);

// Text changed in the song-name box: show the search button.
void on_song_name_changed(SearchPanel& panel);

// Text changed in the singer box: enable the search button when neither box
// holds its placeholder.
void on_singer_changed(SearchPanel& panel);

void show_about_box();

class SongDownloads;

// Whether the window may close now. A search or lookup that keeps the
// window waiting stops first. With downloads or an upload running it asks
// once (when `may_ask`) how many would be cancelled: No keeps everything as
// it was; Yes, or no asking, cancels them all (`cancelling` is set), and the
// window may close once they have ended, so that nothing of theirs
// outlives it.
bool may_close(WindowControls& controls, SongDownloads& downloads, bool may_ask, bool& cancelling);

} // namespace sonivane::ui
