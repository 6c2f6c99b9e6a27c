// Search latency as the user feels it: from the click on 查询 to the link in
// the result box, against a bare libcurl GET of the same URL in this
// process (a new handle, so a new connection, each time, as the search
// makes), alternating, on loopback. Run offscreen.
#include "bench_support.h"
#include "config/endpoints.h"
#include "desktop/message_box.h"
#include "platform/transfer.h"
#include "search/song_link_search.h"
#include "text/codepage.h"
#include "ui/handlers.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace sonivane;

namespace {

constexpr int rounds = 41;

double bare_get_ms(const std::string& url, const std::string& user_agent)
{
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &bench::discard);
    return bench::timed_perform_ms(easy.get());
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
    ui::SearchPanel& panel = window->controls().search;
    panel.song_name_box->setText(QStringLiteral("晴天"));
    panel.singer_box->setText(QStringLiteral("乐队"));

    // One search first: it shows the URL the bare GET asks for.
    panel.search_button->click();
    const QString first_link = panel.result_box->text();
    if (!first_link.endsWith(QStringLiteral(".mp3")) || first_link.contains(QStringLiteral("未找到"))) {
        std::fprintf(stderr, "the first search found nothing: %s\n", qPrintable(first_link));
        return 1;
    }
    const std::string url(search::search_state().query_url.bytes());
    const std::string user_agent(config::search_user_agent);

    // Where the time goes: the GET through the program's own client, then
    // the whole search off the window, then the click.
    std::vector<double> bare;
    std::vector<double> client;
    std::vector<double> search;
    std::vector<double> ours;
    const Text query = search::search_state().query_url;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(bare_get_ms(url, user_agent));
        QElapsedTimer step;
        step.start();
        platform::transfer(search::query_request(query));
        client.push_back(static_cast<double>(step.nsecsElapsed()) / 1e6);
        step.restart();
        search::song_link_search(Text("\xC7\xE7\xCC\xEC"), Text("\xC0\xD6\xB6\xD3"));
        search.push_back(static_cast<double>(step.nsecsElapsed()) / 1e6);
        panel.result_box->clear();
        QElapsedTimer clock;
        clock.start();
        panel.search_button->click();
        ours.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        if (panel.result_box->text() != first_link) {
            std::fprintf(stderr, "a search gave another link\n");
            return 1;
        }
    }
    const double bare_median = bench::median(bare);
    const double ours_median = bench::median(ours);
    std::printf("search over loopback, %d rounds, medians: bare GET %.2f ms, the program's GET %.2f ms, "
                "song_link_search %.2f ms, click to link %.2f ms\n",
                rounds, bare_median, bench::median(client), bench::median(search), ours_median);
    bench::print_row("click on 查询 to the link shown", ours_median, bare_median, "ms", "bare GET in process",
                     "<= 1.2x", ours_median / bare_median <= 1.2);
    return 0;
}
