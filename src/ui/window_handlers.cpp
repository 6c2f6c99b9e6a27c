/*
 * Handlers for the window's input boxes, search button, about box and close request. The
 * placeholder handlers compare box text exactly with the shared placeholder texts. may_close
 * counts the running transfers from the downloads object and from the upload panel's cancel
 * button.
 */
#include "ui/window_handlers.h"

#include "desktop/message_box.h"
#include "desktop/wait.h"
#include "ui/controls/window_texts.h"
#include "ui/panels/song_download.h"

#include <algorithm>

namespace sonivane::ui {

namespace {

// 还有 N 个传输正在进行，关闭窗口将取消它们。 / 确定要关闭吗？
Text close_question(int running)
{
    // The running count is spliced as decimal text between the two fixed byte strings; may_close
    // shows the result in its yes/no box.
    return Text("\xBB\xB9\xD3\xD0 ") + text::decimal_text(running) +
           Text(" \xB8\xF6\xB4\xAB\xCA\xE4\xD5\xFD\xD4\xDA\xBD\xF8\xD0\xD0\xA3\xAC\xB9\xD8\xB1\xD5\xB4\xB0\xBF\xDA\xBD"
                "\xAB"
                "\xC8\xA1\xCF\xFB\xCB\xFC\xC3\xC7\xA1\xA3\r\n\xC8\xB7\xB6\xA8\xD2\xAA\xB9\xD8\xB1\xD5\xC2\xF0\xA3\xBF");
}

} // namespace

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

void clear_hint(EditBox& box, std::initializer_list<Text> hints)
{
    const Text shown = text_of(box);
    // The shown text must equal a hint exactly; text that merely begins with a hint stays.
    if (std::find(hints.begin(), hints.end(), shown) != hints.end()) {
        set_text(box, Text());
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

bool may_close(WindowControls& controls, SongDownloads& downloads, bool may_ask, bool& cancelling)
{
    // A search or a lookup that keeps the window waiting stops at once.
    desktop::stop_waits();
    const bool uploading = !controls.upload.cancel_button->isHidden();
    // A shown upload cancel button counts as one transfer; e.g. two downloads and an upload make 3
    // in the question.
    const int running = downloads.running() + (uploading ? 1 : 0);
    if (running == 0) {
        return true;
    }
    if (!cancelling && may_ask &&
        desktop::message_box(close_question(running), desktop::default_message_caption,
                             desktop::MessageButtons::yes_no) != desktop::result_yes) {
        return false;
    }
    // Cancelling happens on the first call only; later calls with `cancelling` set just report
    // whether everything has ended.
    if (!cancelling) {
        cancelling = true;
        downloads.cancel_all();
        if (uploading) {
            controls.upload.cancel_button->click();
        }
    }
    // Stays false until the upload panel has hidden its cancel button again, i.e. the upload has
    // returned to ready.
    return downloads.running() == 0 && controls.upload.cancel_button->isHidden();
}

} // namespace sonivane::ui
