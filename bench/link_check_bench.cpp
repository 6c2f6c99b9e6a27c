// The link check as the user meets it: it must not delay the link (it
// starts once the link shows), and its verdict must follow within 300 ms
// on loopback. For a search, click to link with the check against the same
// click with the check off, alternating; then link to verdict for a
// search, a picked link and an upload, 20 rounds each. Run offscreen.
#include "bench_support.h"
#include "desktop/file_dialog.h"
#include "desktop/message_box.h"
#include "text/codepage.h"
#include "ui/handlers.h"
#include "ui/main_window.h"
#include "ui/panel_switch.h"
#include "ui/panels/link_verdict.h"
#include "upload/portal_sign_in.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace sonivane;

namespace {

constexpr int rounds = 20;

double ms(const QElapsedTimer& clock)
{
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Times, from one clock, when a panel's link showed and when its verdict did.
struct Moments {
    std::optional<double> link;
    std::optional<double> verdict;
};

void print_verdict_row(const char* figure, const std::vector<double>& delays)
{
    const double p99 = bench::percentile(delays, 0.99);
    std::printf("row|%s: link shown to its verdict, p99 of %zu (max %.1f ms)|%.1f ms|-|-|<= 300 ms|%s\n", figure,
                delays.size(), bench::percentile(delays, 1.0), p99,
                delays.size() == static_cast<std::size_t>(rounds) && p99 <= 300 ? "met" : "NOT MET");
    std::fflush(stdout);
}

ui::LinkVerdictLine* line_of(QLabel* label)
{
    return label->findChild<ui::LinkVerdictLine*>();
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
    const std::unique_ptr<ui::MainWindow> window = ui::create_main_window();
    window->show();
    ui::WindowControls& c = window->controls();
    QElapsedTimer clock;
    Moments moments;
    const auto wait_for_verdict = [&moments] {
        return QTest::qWaitFor([&] { return moments.verdict.has_value(); }, 5000);
    };

    // The search: the link shows when the result box gets it.
    ui::SearchPanel& search = c.search;
    ui::LinkVerdictLine* search_line = line_of(search.verdict_line);
    QObject::connect(search.result_box, &QLineEdit::textChanged, [&](const QString& text) {
        if (!text.isEmpty() && !moments.link) {
            moments.link = ms(clock);
        }
    });
    QObject::connect(search_line, &ui::LinkVerdictLine::shown, [&] { moments.verdict = ms(clock); });
    search.song_name_box->setText(QStringLiteral("晴天"));
    search.singer_box->setText(QStringLiteral("乐队"));
    search.search_button->click();
    wait_for_verdict();

    std::vector<double> with_check;
    std::vector<double> without_check;
    std::vector<double> search_delays;
    for (int round = 0; round < 2 * rounds; ++round) {
        const bool checking = round % 2 == 0;
        search_line->set_checking(checking);
        search.result_box->clear();
        moments = {};
        clock.start();
        search.search_button->click();
        if (!moments.link) {
            std::fprintf(stderr, "a search showed no link\n");
            return 1;
        }
        (checking ? with_check : without_check).push_back(*moments.link);
        if (checking && wait_for_verdict()) {
            search_delays.push_back(*moments.verdict - *moments.link);
        }
        // Both kinds of round start from the same idle window.
        QTest::qWait(50);
    }
    search_line->set_checking(true);
    const double with_median = bench::median(with_check);
    const double without_median = bench::median(without_check);
    bench::print_row("click on 查询 to the link shown, with its check", with_median, without_median, "ms",
                     "the check off", "<= 1.10x", with_median / without_median <= 1.10);
    print_verdict_row("a search", search_delays);

    // A pick: what the pick does once its link is in the label.
    ui::show_panel(c, ui::Panel::list);
    ui::LinkVerdictLine* list_line = line_of(c.list.verdict_line);
    QObject::connect(list_line, &ui::LinkVerdictLine::shown, [&] { moments.verdict = ms(clock); });
    const QString picked = QStringLiteral("http://%1/stream/bgm-far-letter.mp3").arg(standin->http_address());
    std::vector<double> pick_delays;
    for (int round = 0; round < rounds; ++round) {
        moments = {};
        clock.start();
        c.list.picked_link_label->setText(picked);
        moments.link = ms(clock);
        list_line->check(codepage::text_from_qstring(picked));
        if (wait_for_verdict()) {
            pick_delays.push_back(*moments.verdict - *moments.link);
        }
    }
    print_verdict_row("a picked link", pick_delays);

    // An upload: its link shows only after the check that it serves the
    // file, so its verdict comes with it.
    ui::show_panel(c, ui::Panel::upload);
    ui::UploadPanel& upload = c.upload;
    QObject::connect(upload.link_box, &QLineEdit::textChanged, [&](const QString& text) {
        if (!text.isEmpty() && !moments.link) {
            moments.link = ms(clock);
        }
    });
    QObject::connect(line_of(upload.verdict_line), &ui::LinkVerdictLine::shown, [&] { moments.verdict = ms(clock); });
    upload::sign_in();
    QTemporaryDir dir;
    std::vector<double> upload_delays;
    for (int round = 0; round < rounds; ++round) {
        // Sizes differ, so that no two uploads share a storage key.
        const QString path = dir.filePath(QStringLiteral("song%1.mp3").arg(round));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(test::blob_bytes(40000 + round)) != 40000 + round) {
            return 1;
        }
        file.close();
        desktop::set_next_chosen_file(path);
        moments = {};
        clock.start();
        upload.upload_button->click();
        if (moments.link && moments.verdict) {
            upload_delays.push_back(std::max(0.0, *moments.verdict - *moments.link));
        }
        // Taking the link (a double click) frees the button, whose next
        // click clears the panel for the next round.
        QTest::mouseDClick(upload.link_box, Qt::LeftButton);
        upload.upload_button->click();
    }
    print_verdict_row("an upload", upload_delays);
    return 0;
}
