// Start-up as the user sees it: from exec to the main window mapped on the
// X server, and the program's proportional set size 2 s after that, for
// the program (signing in to the stand-in portal, which answers at once)
// and for a bare Qt window of the same size and picture, in alternating
// runs. Run under Xvfb with no window manager:
//   startup_bench [RUNS]
#include "bench_support.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace sonivane;

namespace {

double now_ms()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Run {
    double mapped_ms = -1;
    double pss_mb = 0;
    int libraries = 0;
};

// Starts `program`, waits for its first top-level window to be mapped,
// then 2 s more, and measures; the program is killed after.
Run run_once(xcb_connection_t* x, const char* program, const char* argument = nullptr)
{
    Run run;
    // Events from the run before (its windows going away) are not this run's.
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    while (xcb_generic_event_t* stale = xcb_poll_for_event(x)) {
        std::free(stale);
    }
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(program, program, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    pollfd wake{xcb_get_file_descriptor(x), POLLIN, 0};
    while (run.mapped_ms < 0 && now_ms() - start < 20000) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (event == nullptr) {
            poll(&wake, 1, 100);
            continue;
        }
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (!map->override_redirect) {
                run.mapped_ms = now_ms() - start;
            }
        }
        std::free(event);
    }
    usleep(2000 * 1000);
    run.pss_mb = static_cast<double>(bench::pss_kb(QString::number(pid), false)) / 1024.0;
    run.libraries = bench::loaded_libraries(QString::number(pid));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    const std::unique_ptr<test::StandIn> standin = bench::start_standin();
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (!standin || xcb_connection_has_error(x)) {
        std::fprintf(stderr, "needs the stand-in and an X server\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    std::vector<Run> ours;
    std::vector<Run> bare;
    std::vector<Run> bare_text;
    // One unmeasured run of each warms the page cache.
    run_once(x, SONIVANE_PROGRAM);
    run_once(x, SONIVANE_BARE_WINDOW);
    run_once(x, SONIVANE_BARE_WINDOW, "--text");
    for (int i = 0; i < runs; ++i) {
        ours.push_back(run_once(x, SONIVANE_PROGRAM));
        bare.push_back(run_once(x, SONIVANE_BARE_WINDOW));
        bare_text.push_back(run_once(x, SONIVANE_BARE_WINDOW, "--text"));
    }
    xcb_disconnect(x);

    const auto median_of = [](const std::vector<Run>& runs, auto field) {
        std::vector<double> values;
        for (const Run& run : runs) {
            values.push_back(static_cast<double>(run.*field));
        }
        return bench::median(values);
    };
    for (const auto& [name, set] :
         {std::pair{"program", &ours}, std::pair{"bare window", &bare}, std::pair{"bare + text", &bare_text}}) {
        std::printf("%-12s mapped after", name);
        for (const Run& run : *set) {
            std::printf(" %.0f", run.mapped_ms);
        }
        std::printf(" ms; %d shared libraries\n", set->front().libraries);
    }
    const double mapped = median_of(ours, &Run::mapped_ms);
    const double mapped_bare = median_of(bare, &Run::mapped_ms);
    std::printf("a window's first line of Chinese text: bare window %.1f ms, with one input box %.1f ms\n", mapped_bare,
                median_of(bare_text, &Run::mapped_ms));
    const double pss = median_of(ours, &Run::pss_mb);
    const double pss_bare = median_of(bare, &Run::pss_mb);
    bench::print_row("exec to window mapped (median of " + std::to_string(runs) + ")", mapped, mapped_bare, "ms",
                     "bare Qt window", "<= 1.3x", mapped / mapped_bare <= 1.3);
    bench::print_row("PSS 2 s after the window shows", pss, pss_bare, "MB", "bare Qt window", "<= 80 MB, <= 1.5x",
                     pss <= 80 && pss / pss_bare <= 1.5);
    return 0;
}
