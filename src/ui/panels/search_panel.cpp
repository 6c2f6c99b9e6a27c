#include "ui/panels/search_panel.h"

#include "desktop/browser_view.h"
#include "desktop/clipboard.h"
#include "desktop/message_box.h"
#include "desktop/wait.h"
#include "search/song_link_search.h"
#include "text/codepage.h"
#include "ui/controls/window_texts.h"
#include "ui/panels/history_log.h"
#include "ui/panels/link_verdict.h"

#include <QSignalBlocker>

namespace sonivane::ui {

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

void on_search_clicked(SearchPanel& panel, desktop::BrowserView& browser_view, LinkVerdictLine& verdict,
                       HistoryLog& history)
{
    if (text_of(*panel.song_name_box) == texts::song_name_placeholder ||
        text_of(*panel.singer_box) == texts::singer_placeholder) {
        desktop::message_box(fill_in_both, texts::warning_caption);
        return;
    }
    browser_view.hide();
    verdict.clear();
    const Text name = text_of(*panel.song_name_box);
    const Text singer = text_of(*panel.singer_box);
    search::SearchResult result;
    // The window repaints meanwhile; clicks and keys wait for the result. Esc,
    // a close request or the program's end stops the search through `cancel`:
    // a stopped search says nothing.
    const platform::CancelToken cancel;
    desktop::wait_for([&] { result = search::song_link_search(name, singer, cancel); }, cancel, panel.box->window());
    if (result.link.empty() && result.failure.empty()) {
        return;
    }
    if (!result.failure.empty()) {
        // The service was not reached: that is no answer about the song.
        const QSignalBlocker quiet(panel.result_box);
        panel.result_box->clear();
        set_text(*panel.status_label, Text());
        desktop::message_box(search_failed + result.failure, texts::warning_caption);
        return;
    }
    // Runs the result box's text-changed handling before going on.
    set_text(*panel.result_box, result.link);
    panel.result_box->show();
    panel.preview_button->show();
    // Only a found link is recorded and checked, once it shows.
    if (!search::is_no_result_link(result.link)) {
        history::Entry found;
        found.kind = history::Kind::search;
        found.title = codepage::qstring_from_text(name);
        found.singer = codepage::qstring_from_text(singer);
        found.link = codepage::qstring_from_text(result.link);
        history.follow(verdict, history.record(found));
        verdict.check(result.link);
    }
}

void on_result_changed(SearchPanel& panel, const std::function<void()>& offer_upload)
{
    if (search::is_no_result_link(text_of(*panel.result_box))) {
        set_text(*panel.result_box, no_result_message);
        if (desktop::message_box(no_result_question, texts::friendly_caption, desktop::MessageButtons::yes_no) ==
            desktop::result_yes) {
            offer_upload();
        }
        return;
    }
    set_text(*panel.status_label, double_click_to_copy);
    panel.result_box->show();
}

void on_result_double_clicked(SearchPanel& panel)
{
    const Text link = text_of(*panel.result_box);
    if (link.empty()) {
        return;
    }
    desktop::set_clipboard_text(link);
    set_text(*panel.status_label, link_copied);
}

} // namespace sonivane::ui
