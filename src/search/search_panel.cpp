/*
 * Handles the search panel's three user actions. A search click checks that both boxes were
 * filled, runs the lookup on a worker thread through wait_for, and puts the link or a failure
 * message on screen. A change of the result box turns a no-result link into a message and offers
 * an upload. A double click copies the link. The functions keep no state of their own; they read
 * and write the panel's controls, and a link set into the result box sets off that box's
 * text-changed handling.
 */
#include "search/search_panel.h"

#include "platform/browser_view.h"
#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/wait.h"
#include "search/song_link_search.h"
#include "ui/ui_texts.h"

#include <QSignalBlocker>

namespace sonivane::search {

namespace {

const Text search_failed("\xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC\xA3\xBA");                        // 查询失败：
const Text fill_in_both("\xC7\xEB\xCC\xEE\xD0\xB4\xB8\xE8\xC3\xFB\xD3\xEB\xB8\xE8\xCA\xD6"); // 请填写歌名与歌手
// 无结果,请检查歌名和歌手。
const Text no_result_message(
    "\xCE\xDE\xBD\xE1\xB9\xFB,\xC7\xEB\xBC\xEC\xB2\xE9\xB8\xE8\xC3\xFB\xBA\xCD\xB8\xE8\xCA\xD6\xA1\xA3");
// 无结果歌曲  / 可以从其他地方下载到本地 / 再上传至云端  现在是否上传？ on three lines.
const Text no_result_question("\xCE\xDE\xBD\xE1\xB9\xFB\xB8\xE8\xC7\xFA  \r\n"
                              "\xBF\xC9\xD2\xD4\xB4\xD3\xC6\xE4\xCB\xFB\xB5\xD8\xB7\xBD\xCF\xC2\xD4\xD8\xB5\xBD\xB1\xBE"
                              "\xB5\xD8\r\n"
                              "\xD4\xD9\xC9\xCF\xB4\xAB\xD6\xC1\xD4\xC6\xB6\xCB  "
                              "\xCF\xD6\xD4\xDA\xCA\xC7\xB7\xF1\xC9\xCF\xB4\xAB\xA3\xBF");
const Text double_click_to_copy(
    "\xCB\xAB\xBB\xF7\xB8\xE8\xC7\xFA\xB5\xD8\xD6\xB7\xB8\xB4\xD6\xC6\xA3\xA1"); // 双击歌曲地址复制！
const Text
    link_copied("\xB8\xE8\xC7\xFA\xC1\xB4\xBD\xD3\xD2\xD4\xB1\xBB\xB8\xB4\xD6\xC6\xA3\xA1"); // 歌曲链接以被复制！

} // namespace

void on_search_clicked(ui::SearchPanel& panel, platform::BrowserView& browser_view)
{
    // A box still showing its placeholder counts as unfilled, so the search needs both the name
    // and the singer typed.
    if (ui::text_of(*panel.song_name_box) == ui::texts::song_name_placeholder ||
        ui::text_of(*panel.singer_box) == ui::texts::singer_placeholder) {
        platform::message_box(fill_in_both, ui::texts::warning_caption);
        return;
    }
    // The browser view is hidden before the wait, so it does not stay on screen while the new
    // search runs.
    browser_view.hide();
    const Text name = ui::text_of(*panel.song_name_box);
    const Text singer = ui::text_of(*panel.singer_box);
    SearchResult result;
    // The window repaints meanwhile; clicks and keys wait for the result.
    platform::wait_for([&] { result = song_link_search(name, singer); });
    if (!result.failure.empty()) {
        // The service was not reached: that is no answer about the song.
        const QSignalBlocker quiet(panel.result_box);
        // With the box's signals blocked, clearing it does not run its text-changed handling, so
        // an emptied box is never treated as a search result.
        panel.result_box->clear();
        ui::set_text(*panel.status_label, Text());
        platform::message_box(search_failed + result.failure, ui::texts::warning_caption);
        return;
    }
    // Runs the result box's text-changed handling before going on.
    ui::set_text(*panel.result_box, result.link);
    panel.result_box->show();
    panel.preview_button->show();
}

void on_result_changed(ui::SearchPanel& panel, const std::function<void()>& offer_upload)
{
    // A no-result link is replaced by a readable message before the question is asked, and the
    // upload is offered only on a yes answer.
    if (is_no_result_link(ui::text_of(*panel.result_box))) {
        ui::set_text(*panel.result_box, no_result_message);
        if (platform::message_box(no_result_question, ui::texts::friendly_caption, platform::MessageButtons::yes_no) ==
            platform::result_yes) {
            offer_upload();
        }
        return;
    }
    ui::set_text(*panel.status_label, double_click_to_copy);
    panel.result_box->show();
}

void on_result_double_clicked(ui::SearchPanel& panel)
{
    const Text link = ui::text_of(*panel.result_box);
    // An empty box leaves both the clipboard and the status line untouched.
    if (link.empty()) {
        return;
    }
    platform::set_clipboard_text(link);
    ui::set_text(*panel.status_label, link_copied);
}

} // namespace sonivane::search
