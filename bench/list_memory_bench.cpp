// Memory of the whole process tree (the program and the web engine's helper
// processes) 2 s after the first list page is shown, against a bare
// QWebEngineView program (bare_web_view) showing the same page file:
// proportional set sizes from /proc/PID/smaps_rollup. Each side runs in a
// fresh process of its own, started by this one, which holds the stand-in;
// the program's side links what the program links, nothing more. Run under
// Xvfb:
//   list_memory_bench [ROUNDS]
#include "bench_support.h"
#include "desktop/browser_view.h"
#include "desktop/message_box.h"
#include "musiclist/list_lookup.h"
#include "support/standin.h"
#include "ui/handlers.h"
#include "ui/panel_switch.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <cstdlib>

using namespace sonivane;

namespace {

QString self_pid()
{
    return QString::number(QCoreApplication::applicationPid());
}

// The program's way: the window, the list panel, a lookup.
int program_side()
{
    desktop::script_message_boxes(true);
    const auto window = ui::create_main_window();
    window->show();
    ui::show_panel(window->controls(), ui::Panel::list);
    window->controls().list.qq_box->setText(QStringLiteral("4827150"));
    window->controls().list.lookup_button->click();
    if (!QTest::qWaitFor([&] { return window->controls().browser_view->page_loaded(); }, 30000)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    QTest::qWait(2000);
    std::printf("pss_kb %lld\n", bench::pss_kb(self_pid(), true));
    return 0;
}

double side_mb(const QString& program, const QStringList& arguments)
{
    QProcess side;
    side.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    side.start(program, arguments);
    if (!side.waitForFinished(60000) || side.exitCode() != 0) {
        return -1;
    }
    const QByteArray output = side.readAllStandardOutput();
    const qsizetype at = output.indexOf("pss_kb ");
    return at == -1 ? -1 : output.mid(at + 7).trimmed().toDouble() / 1024.0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--program") == 0) {
        QApplication application(argc, argv);
        return program_side();
    }
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::unique_ptr<test::StandIn> standin = bench::start_standin();
    if (!standin) {
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> bare;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(side_mb(QCoreApplication::applicationFilePath(), {QStringLiteral("--program")}));
        bare.push_back(side_mb(QStringLiteral(SONIVANE_BARE_WEB_VIEW), {musiclist::list_page_path()}));
        std::printf("round %d: program %.1f MB, bare view %.1f MB\n", round + 1, ours.back(), bare.back());
        if (ours.back() < 0 || bare.back() < 0) {
            std::fprintf(stderr, "a side failed\n");
            return 1;
        }
    }
    const double ours_median = bench::median(ours);
    const double bare_median = bench::median(bare);
    char goal_met[64];
    std::snprintf(goal_met, sizeof goal_met, "<= bare + 30 MB (+%.1f)", ours_median - bare_median);
    bench::print_row("process tree PSS after the first list lookup", ours_median, bare_median, "MB",
                     "bare QWebEngineView", goal_met, ours_median <= bare_median + 30);
    return 0;
}
