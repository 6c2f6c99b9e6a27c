#pragma once

#include "ui/controls/window_controls.h"

// The list panel's handlers.
namespace sonivane::ui {

// The lookup button: downloads the list page of the number in the QQ box
// into the program directory (the window thread waits, repainting, with
// user input held back), then shows it in the browser view; the first
// lookup after the view was hidden also sizes and shows the view and the
// panel's three action buttons. A failed download says so with its code
// and leaves a blank page, never an earlier number's list.
// A number whose list came is remembered in `history`.
class HistoryLog;
void on_lookup_clicked(ListPanel& panel, desktop::BrowserView& view, int window_outer_width, HistoryLog& history);

class LinkVerdictLine;

// The page asked for a new window: the stream link picked from the status
// text goes into the picked-link label and is played from its start; then
// it is checked in the background, its verdict going to `verdict` (a new
// pick cancels the check before it). A picked link is recorded in
// `history` with the number, the song's title as the page shows it and,
// once known, its verdict.
void on_new_window(ListPanel& panel, const desktop::BrowserView& view, desktop::MediaPlayer& player,
                   LinkVerdictLine& verdict, HistoryLog& history);

// The song's title as the list page showed it when the link now in the
// picked-link label was picked (kept by `on_new_window`); empty when the page
// showed none or the label holds another link since.
Text picked_title(const ListPanel& panel);
// Keeps `title` for the link now in the picked-link label.
void keep_picked_title(ListPanel& panel, const Text& title);

// The clone button copies the picked link.
void on_clone_clicked(ListPanel& panel);

class SongDownloads;

// The download button: before a song was picked only a warning; then the
// picked link is downloaded where the user chooses, the song's title
// offered as the file's name.
void on_download_clicked(ListPanel& panel, SongDownloads& downloads);

} // namespace sonivane::ui
