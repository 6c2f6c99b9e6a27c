// How fast a stop takes effect: from a click on 取消 (a song download, an
// upload) or Esc (a search, a list lookup) to the transfer ended, which is
// when its socket is closed, over 20 rounds each against a stand-in that
// keeps the transfer going (a body dripping in, a body read slowly, an
// answer that never comes). Prints the 99th percentile and the maximum.
// Run offscreen.
#include "bench_support.h"
#include "desktop/file_dialog.h"
#include "desktop/message_box.h"
#include "desktop/save_dialog.h"
#include "net/worker_pool.h"
#include "support/window_input.h"
#include "ui/handlers.h"
#include "ui/panels/song_download.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace sonivane;

namespace {

constexpr int rounds = 20;

// Runs `start` (which returns once the transfer has ended), and `stop` once
// `running` says the transfer is under way; the time from the stop to the
// end, in ms, or a negative value when the stop never came.
double stop_to_end_ms(const std::function<void()>& start, const std::function<bool()>& running,
                      const std::function<void()>& stop)
{
    QElapsedTimer since_stop;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!since_stop.isValid() && running()) {
            since_stop.start();
            stop();
        }
    });
    watcher.start(2);
    start();
    return since_stop.isValid() ? static_cast<double>(since_stop.nsecsElapsed()) / 1e6 : -1;
}

void print(const std::string& figure, const std::vector<double>& stops)
{
    const double p99 = bench::percentile(stops, 0.99);
    const bool all_stopped = std::none_of(stops.begin(), stops.end(), [](double ms) { return ms < 0; });
    std::printf("row|%s: stop to socket closed, p99 of %d (max %.1f ms)|%.1f ms|-|-|<= 300 ms|%s\n", figure.c_str(),
                rounds, bench::percentile(stops, 1.0), p99, all_stopped && p99 <= 300 ? "met" : "NOT MET");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const std::unique_ptr<test::StandIn> standin = bench::start_standin();
    if (!standin) {
        return 1;
    }
    desktop::script_message_boxes(true);
    QTemporaryDir dir;
    const std::unique_ptr<ui::MainWindow> window = ui::create_main_window();
    window->show();
    ui::WindowControls& c = window->controls();

    std::vector<double> download;
    standin->set_fault(QStringLiteral("blob"), QStringLiteral("drip"), 0.01);
    auto* downloads = window->findChild<ui::SongDownloads*>();
    c.list.picked_link_label->setText(QStringLiteral("http://%1/blob/100000.mp3").arg(standin->http_address()));
    for (int round = 0; round < rounds; ++round) {
        desktop::set_next_save_path(dir.filePath(QStringLiteral("song.mp3")));
        QProgressDialog* dialog = nullptr;
        QSignalSpy ended(downloads, &ui::SongDownloads::finished);
        download.push_back(stop_to_end_ms(
            [&] {
                c.list.download_button->click();
                ended.wait(10000);
            },
            [&] {
                dialog = nullptr;
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    if (auto* found = qobject_cast<QProgressDialog*>(widget); found != nullptr && found->isVisible()) {
                        dialog = found;
                    }
                }
                return dialog != nullptr && dialog->labelText().contains(QStringLiteral("已接收"));
            },
            [&] { dialog->findChild<QPushButton*>()->click(); }));
    }
    print("song download, 取消", download);

    std::vector<double> upload;
    standin->set_fault(QStringLiteral("upload"), QStringLiteral("trickle"), 0.02);
    const QString song = dir.filePath(QStringLiteral("upload.mp3"));
    QFile file(song);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(8 * 1024 * 1024, 'u'));
    file.close();
    c.upload_panel_button->click();
    for (int round = 0; round < rounds; ++round) {
        desktop::set_next_chosen_file(song);
        upload.push_back(stop_to_end_ms([&] { c.upload.upload_button->click(); },
                                        [&] { return c.upload.progress_bar->value() > 0; },
                                        [&] { c.upload.cancel_button->click(); }));
    }
    print("upload, 取消", upload);

    std::vector<double> search;
    standin->set_fault(QStringLiteral("search"), QStringLiteral("silent"));
    c.search_panel_button->click();
    c.search.song_name_box->setText(QStringLiteral("晴天"));
    c.search.singer_box->setText(QStringLiteral("乐队"));
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer since_start;
        since_start.start();
        search.push_back(stop_to_end_ms([&] { c.search.search_button->click(); },
                                        [&] { return since_start.elapsed() > 50; },
                                        [&] { test::press_escape(*window); }));
    }
    print("search, Esc", search);

    std::vector<double> lookup;
    standin->set_fault(QStringLiteral("bgm-list"), QStringLiteral("silent"));
    c.list_panel_button->click();
    c.list.qq_box->setText(QStringLiteral("4827150"));
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer since_start;
        since_start.start();
        lookup.push_back(stop_to_end_ms([&] { c.list.lookup_button->click(); },
                                        [&] { return since_start.elapsed() > 50; },
                                        [&] { test::press_escape(*window); }));
    }
    print("list lookup, Esc", lookup);
    net::stop_all_workers();
    return 0;
}
