/*
 * Handles the list panel's buttons and the browser view's new-window event. The lookup downloads
 * the list page for the typed number into the program directory and points the view at it. A new
 * window takes the picked song's stream link from the view's status text into the label and plays
 * it, and clone and download act on that label's link. The label is the state these handlers
 * share: clone and download refuse to act while it is empty, so a song must be picked first.
 */
#include "musiclist/list_panel.h"

#include "musiclist/list_lookup.h"
#include "musiclist/song_download.h"
#include "musiclist/stream_link.h"
#include "net/endpoints.h"
#include "platform/browser_view.h"
#include "platform/clipboard.h"
#include "platform/http_download.h"
#include "platform/media_player.h"
#include "platform/message_box.h"
#include "platform/program_directory.h"
#include "platform/wait.h"
#include "text/codepage.h"
#include "ui/ui_texts.h"

#include <chrono>
#include <cstdint>

namespace sonivane::musiclist {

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

// The host is read from the endpoint table on each call; stream_link_pick builds its alternative
// link on it when the picked address is on the music service's stream server.
Text alt_stream_host()
{
    return Text(std::string_view(net::endpoints::host(net::endpoints::Service::alt_stream)));
}

} // namespace

QString list_page_path()
{
    return platform::program_directory() + QLatin1Char('/') +
           QString::fromLatin1(net::endpoints::list_page_file_name.data(),
                               static_cast<qsizetype>(net::endpoints::list_page_file_name.size()));
}

void on_lookup_clicked(ui::ListPanel& panel, platform::BrowserView& view, int window_outer_width)
{
    const Text number = ui::text_of(*panel.qq_box);
    // A box still holding its placeholder means nothing was typed; the placeholder text itself is
    // what the message shows.
    if (number == ui::texts::qq_placeholder) {
        platform::message_box(ui::texts::qq_placeholder, ui::texts::friendly_caption);
        return;
    }
    const Text url = list_url(number);
    const QString page = list_page_path();
    platform::DownloadResult result;
    const platform::curl::CancelToken cancel;
    // The same cancel token goes to wait_for and to the download inside it; result is filled in by
    // the lambda and is read only after wait_for returns.
    platform::wait_for(
        [&] {
            platform::DownloadOptions options;
            options.timeout = std::chrono::seconds(net::endpoints::list_timeout_seconds);
            result = platform::http_download(url, page, options, cancel);
        },
        cancel);
    if (result.code != 0) {
        // Written as a signed 32-bit number, as the platform's codes are.
        platform::message_box(download_failed + text::decimal_text(static_cast<std::int32_t>(result.code)));
    }
    // After a failure the view shows a blank page, never an earlier list.
    view.set_address(result.code == 0 ? codepage::text_from_qstring(page) : Text());
    // Only a lookup that finds the view hidden sizes it and shows the buttons; later lookups,
    // whether they succeeded or failed, just change its address.
    if (view.isVisible()) {
        return;
    }
    view.set_width(window_outer_width);
    view.show();
    panel.pause_button->show();
    panel.clone_button->show();
    panel.download_button->show();
}

void on_new_window(ui::ListPanel& panel, const platform::BrowserView& view, platform::MediaPlayer& player)
{
    // The pick works on the label's copy of the status text.
    ui::set_text(*panel.picked_link_label, view.status_text());
    // stream_link_pick cuts its pieces from fixed byte windows, so the label must hold the song
    // link's address exactly as the view reports it.
    const Text picked = stream_link_pick(ui::text_of(*panel.picked_link_label), alt_stream_host());
    ui::set_text(*panel.picked_link_label, picked);
    player.open(picked);
    player.play(-1);
}

void on_clone_clicked(ui::ListPanel& panel)
{
    const Text link = ui::text_of(*panel.picked_link_label);
    if (link.empty()) {
        platform::message_box(pick_before_clone, ui::texts::warning_caption);
        return;
    }
    platform::set_clipboard_text(link);
    platform::message_box(paste_into_your_space, link_copied_caption);
}

void on_download_clicked(ui::ListPanel& panel, SongDownloads& downloads)
{
    const Text link = ui::text_of(*panel.picked_link_label);
    if (link.empty()) {
        platform::message_box(pick_before_download, ui::texts::warning_caption);
        return;
    }
    download_with_dialog(link, downloads);
}

} // namespace sonivane::musiclist
