// The history at 100,000 entries: the history window opens (model read and
// first paint) in <= 200 ms, and a keystroke in its filter box answers in
// <= 50 ms; recording an entry adds <= 1 ms to the job that records it (a
// search, click to link, with the history against the same search without
// one, alternating). Run offscreen.
#include "bench_support.h"
#include "desktop/message_box.h"
#include "history/history_store.h"
#include "ui/handlers.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/panels/history_log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <vector>

using namespace sonivane;

namespace {

constexpr int entries = 100000;

double ms(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void print_limit_row(const char* figure, const std::vector<double>& times, double limit)
{
    const double p99 = bench::percentile(times, 0.99);
    std::printf("row|%s, p99 of %zu (max %.1f ms)|%.1f ms|-|-|<= %.0f ms|%s\n", figure, times.size(),
                bench::percentile(times, 1.0), p99, limit, p99 <= limit ? "met" : "NOT MET");
    std::fflush(stdout);
}

// A history of `count` entries of every kind, as years of use leave it.
bool fill(history::Store& store, int count)
{
    const QString singers[] = {QStringLiteral("乐队"), QStringLiteral("林小雨"), QStringLiteral("The Lanterns"),
                               QStringLiteral("Echo Tree"), QStringLiteral("陈一帆")};
    for (int i = 0; i < count; ++i) {
        history::Entry entry;
        entry.kind = static_cast<history::Kind>(1 + i % 4);
        entry.time = 1700000000000 + static_cast<std::int64_t>(i) * 60000;
        entry.title = QStringLiteral("歌曲 %1 号").arg(i);
        entry.singer = singers[i % 5];
        entry.number = QString::number(10000 + i % 9000);
        entry.link = QStringLiteral("http://music.example/stream/%1/song-%2.mp3").arg(i % 97).arg(i);
        entry.verdict = i % 3 == 0 ? QStringLiteral("✓ 可播放 · MP3 128 kbps · 3.1 MB · 约 3:25") : QString();
        if (store.add(entry) == 0) {
            return false;
        }
    }
    return true;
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
    const QString path = dir.filePath(QStringLiteral("history.sqlite"));

    // Recording: the same search in a window with a history and in one
    // without, alternating, each after one unmeasured search.
    {
        const std::unique_ptr<ui::MainWindow> recording_window = ui::create_main_window();
        const std::unique_ptr<ui::MainWindow> plain_window = ui::create_main_window();
        ui::history_of(*recording_window).attach(history::Store::open(path));
        for (ui::MainWindow* window : {recording_window.get(), plain_window.get()}) {
            window->show();
            ui::WindowControls& c = window->controls();
            c.search.song_name_box->setText(QStringLiteral("晴天"));
            c.search.singer_box->setText(QStringLiteral("乐队"));
            c.search.search_button->click();
        }
        std::vector<double> with_history;
        std::vector<double> without_history;
        QElapsedTimer clock;
        for (int round = 0; round < 41 * 2; ++round) {
            const bool recording = round % 2 == 0;
            ui::WindowControls& c = (recording ? recording_window : plain_window)->controls();
            QTest::qWait(20);
            c.search.result_box->clear();
            clock.start();
            c.search.search_button->click();
            (recording ? with_history : without_history).push_back(ms(clock));
        }
        const double with_median = bench::median(with_history);
        const double without_median = bench::median(without_history);
        std::printf("row|click on 查询 to the link shown, recorded in the history|%.2f ms|without a history %.2f "
                    "ms|+%.2f ms|<= +1 ms|%s\n",
                    with_median, without_median, with_median - without_median,
                    with_median - without_median <= 1.0 ? "met" : "NOT MET");
        std::fflush(stdout);
    }

    // 100,000 entries, then the window.
    {
        const std::unique_ptr<history::Store> store = history::Store::open(path);
        if (!store || !store->clear() || !fill(*store, entries)) {
            std::fprintf(stderr, "cannot fill the history\n");
            return 1;
        }
    }
    std::vector<double> open_times;
    std::vector<double> add_times;
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        const std::unique_ptr<ui::MainWindow> window = ui::create_main_window();
        window->show();
        ui::HistoryLog& log = ui::history_of(*window);
        QElapsedTimer clock;
        clock.start();
        log.attach(history::Store::open(path));
        const double attach = ms(clock);
        window->controls().history_button->click();
        auto* history_window = window->findChild<ui::HistoryWindow*>();
        // Until its first paint has been made.
        history_window->repaint();
        open_times.push_back(ms(clock) - attach);
        if (round == 0) {
            std::printf("opening the history of %d entries (with its check for damage): %.1f ms\n", entries, attach);
            if (history_window->model().rowCount() == 0) {
                std::fprintf(stderr, "the window shows nothing\n");
                return 1;
            }
        }
        // Each keystroke of a few typed filters, one by one.
        for (const char* typed : {"lanterns", "song-4242", "12345", "echo"}) {
            history_window->filter_box().clear();
            for (const char* key = typed; *key != '\0'; ++key) {
                clock.start();
                QTest::keyClick(&history_window->filter_box(), *key);
                history_window->table().repaint();
                keystrokes.push_back(ms(clock));
            }
        }
        history::Entry entry;
        entry.kind = history::Kind::search;
        entry.title = QStringLiteral("又一首");
        entry.link = QStringLiteral("http://music.example/again.mp3");
        for (int i = 0; i < 50; ++i) {
            clock.start();
            log.store()->add(entry);
            add_times.push_back(ms(clock));
        }
        history_window->close();
    }
    print_limit_row("the history window of 100,000 entries opened and painted", open_times, 200);
    print_limit_row("a keystroke in its filter box answered and painted", keystrokes, 50);
    // The write itself, for where the job's time goes: its median, and the
    // tail that the journal's periodic checkpoint (a sync) makes.
    const double add_median = bench::median(add_times);
    std::printf("row|one entry recorded at 100,000 entries, median of %zu (p99 %.2f ms, max %.2f ms)|%.2f ms|-|-|<= 1 "
                "ms|%s\n",
                add_times.size(), bench::percentile(add_times, 0.99), bench::percentile(add_times, 1.0), add_median,
                add_median <= 1 ? "met" : "NOT MET");
    return 0;
}
