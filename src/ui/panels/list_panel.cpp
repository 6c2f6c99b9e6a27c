/*
 * Handlers of the list panel: looking up a number's list page, picking a stream link out of the
 * page's new-window request, copying that link and downloading it. The lookup downloads the page
 * to a file while the window waits, then points the browser view at that file. A pick plays the
 * link, records it in the history and starts its background check. The picked link lives as the
 * text of the picked-link label, and the song title is kept as properties on that same label,
 * paired with the link it was taken for, so the clone and download handlers read everything from
 * that one label.
 */
#include "ui/panels/list_panel.h"

#include "config/endpoints.h"
#include "desktop/browser_view.h"
#include "desktop/clipboard.h"
#include "desktop/media_player.h"
#include "desktop/message_box.h"
#include "desktop/wait.h"
#include "musiclist/list_lookup.h"
#include "musiclist/song_title.h"
#include "musiclist/stream_link.h"
#include "net/link_check.h"
#include "platform/file_download.h"
#include "text/codepage.h"
#include "ui/controls/window_texts.h"
#include "ui/panels/history_log.h"
#include "ui/panels/link_verdict.h"
#include "ui/panels/song_download.h"

#include <QFile>

#include <chrono>
#include <cstdint>

namespace sonivane::ui {

namespace {

// 下载文件失败！错误代码；
const Text
    download_failed("\xCF\xC2\xD4\xD8\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC\xA3\xA1\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB\xA3"
                    "\xBB");
const Text paste_into_your_space(
    "\xC7\xEB\xD5\xB3\xCC\xF9\xB5\xBD\xBF\xD5\xBC\xE4\xCA\xB9\xD3\xC3\xB0\xC9"); // 请粘贴到空间使用吧
const Text link_copied_caption("\xC1\xAC\xBD\xD3\xD2\xD1\xB8\xB4\xD6\xC6");      // 连接已复制
// 请先点击试听,才能抓取克隆地址！
const Text pick_before_clone("\xC7\xEB\xCF\xC8\xB5\xE3\xBB\xF7\xCA\xD4\xCC\xFD,\xB2\xC5\xC4\xDC\xD7\xA5\xC8\xA1\xBF\xCB"
                             "\xC2\xA1\xB5\xD8\xD6\xB7\xA3\xA1");
// 请先点击试听,才能下载该歌曲！
const Text pick_before_download("\xC7\xEB\xCF\xC8\xB5\xE3\xBB\xF7\xCA\xD4\xCC\xFD,\xB2\xC5\xC4\xDC\xCF\xC2\xD4\xD8\xB8"
                                "\xC3\xB8\xE8\xC7\xFA\xA3\xA1");

// The configured host of the alternative stream service, handed to the pick.
Text alt_stream_host()
{
    return Text(std::string_view(config::host(config::Service::alt_stream)));
}

// The list page the view shows, as kept (never more than a lookup saves).
Bytes read_list_page()
{
    // A page that cannot be opened reads as empty; at most list_page_limit bytes are read, the
    // same limit the lookup puts on the download.
    QFile page(musiclist::list_page_path());
    if (!page.open(QIODevice::ReadOnly)) {
        return {};
    }
    return page.read(config::list_page_limit).toStdString();
}

} // namespace

void on_lookup_clicked(ListPanel& panel, desktop::BrowserView& view, int window_outer_width, HistoryLog& history)
{
    const Text number = text_of(*panel.qq_box);
    // A box still showing its placeholder counts as empty, and the placeholder text itself becomes
    // the message.
    if (number == texts::qq_placeholder) {
        desktop::message_box(texts::qq_placeholder, texts::friendly_caption);
        return;
    }
    const Text url = musiclist::list_url(number);
    const QString page = musiclist::list_page_path();
    // The request takes the list timeout and the page limit; its cancel token goes to wait_for so
    // that Esc or closing can stop it.
    platform::TransferRequest request = platform::download_request(url);
    request.timeout = std::chrono::seconds(config::list_timeout_seconds);
    request.body_limit = config::list_page_limit;
    platform::TransferOutcome outcome;
    desktop::wait_for([&] { outcome = platform::download_to_file(request, page); }, request.cancel,
                      panel.box->window());
    // Stopped (Esc, a close request): the view and the earlier page stay
    // as they were, and nothing is said.
    if (outcome.end == platform::TransferEnd::cancelled) {
        return;
    }
    // A code of 0 means the page came, and only then is the number remembered.
    const std::uint32_t code = platform::download_code(outcome);
    if (code == 0) {
        history.add_number(codepage::qstring_from_text(number));
    } else {
        // Written as a signed 32-bit number, as the platform's codes are.
        desktop::message_box(download_failed + text::decimal_text(static_cast<std::int32_t>(code)));
    }
    // After a failure the view shows a blank page, never an earlier list.
    view.set_address(code == 0 ? codepage::text_from_qstring(page) : Text());
    // A view already visible keeps its width and the buttons stay as they are; only the first
    // lookup after it was hidden sizes and shows them.
    if (view.isVisible()) {
        return;
    }
    view.set_width(window_outer_width);
    view.show();
    panel.pause_button->show();
    panel.clone_button->show();
    panel.download_button->show();
}

void on_new_window(ListPanel& panel, const desktop::BrowserView& view, desktop::MediaPlayer& player,
                   LinkVerdictLine& verdict, HistoryLog& history)
{
    // The pick works on the label's copy of the status text.
    set_text(*panel.picked_link_label, view.status_text());
    // The label ends up holding the picked link, which is what the clone and download buttons
    // later read.
    const Text picked = musiclist::stream_link_pick(text_of(*panel.picked_link_label), alt_stream_host());
    set_text(*panel.picked_link_label, picked);
    // The title is found in the kept page file through the raw status text, not through the picked
    // link.
    const Text title = musiclist::song_title(read_list_page(), view.status_text());
    // Called after the label holds the picked link, so the title is paired with that link.
    keep_picked_title(panel, title);
    // Playback starts before the check is even started, so hearing the song never waits on it.
    player.open(picked);
    player.play(-1);
    if (net::is_checkable_link(picked)) {
        history::Entry entry;
        entry.kind = history::Kind::pick;
        entry.number = codepage::qstring_from_text(musiclist::list_state().looked_up_number);
        entry.title = codepage::qstring_from_text(title);
        entry.link = codepage::qstring_from_text(picked);
        history.follow(verdict, history.record(entry));
    }
    // Runs for every pick; for a text that is no checkable link it only empties the line.
    verdict.check(picked);
}

void on_clone_clicked(ListPanel& panel)
{
    // An empty label means no song was picked yet.
    const Text link = text_of(*panel.picked_link_label);
    if (link.empty()) {
        desktop::message_box(pick_before_clone, texts::warning_caption);
        return;
    }
    desktop::set_clipboard_text(link);
    desktop::message_box(paste_into_your_space, link_copied_caption);
}

void on_download_clicked(ListPanel& panel, SongDownloads& downloads)
{
    const Text link = text_of(*panel.picked_link_label);
    if (link.empty()) {
        desktop::message_box(pick_before_download, texts::warning_caption);
        return;
    }
    // A title kept for another link comes back empty, and the offered file name is then taken from
    // the link.
    download_with_dialog(link, picked_title(panel), downloads);
}

namespace {

// The title is kept on the picked-link label together with the link it
// belongs to.
constexpr const char* title_property = "picked_title";
// Both properties hold the Text's raw bytes, so the link comparison is byte for byte.
constexpr const char* title_link_property = "picked_title_link";

QByteArray byte_array(const Text& text)
{
    // Exactly size() bytes are copied, so a zero byte inside the text is kept.
    return QByteArray(text.c_str(), static_cast<qsizetype>(text.size()));
}

} // namespace

void keep_picked_title(ListPanel& panel, const Text& title)
{
    panel.picked_link_label->setProperty(title_property, byte_array(title));
    panel.picked_link_label->setProperty(title_link_property, byte_array(text_of(*panel.picked_link_label)));
}

Text picked_title(const ListPanel& panel)
{
    // A title kept for a link other than the one the label now holds is not returned.
    if (panel.picked_link_label->property(title_link_property).toByteArray() !=
        byte_array(text_of(*panel.picked_link_label))) {
        return Text();
    }
    const QByteArray title = panel.picked_link_label->property(title_property).toByteArray();
    // The kept bytes are turned back into Text with their exact length.
    return Text(std::string_view(title.constData(), static_cast<std::size_t>(title.size())));
}

} // namespace sonivane::ui
