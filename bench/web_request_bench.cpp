// Measures the web request engine against a bare libcurl call: a 10 MiB
// POST to the local stand-in, several rounds each, and the lateness of a
// 10 ms timer on the window thread while web_request uploads. Prints
// figures; asserts nothing.
#include "bench_support.h"
#include "net/web_request.h"
#include "net/worker_pool.h"
#include "support/standin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace sonivane;

namespace {

constexpr int rounds = 21;
constexpr std::size_t body_size = 10 * 1024 * 1024;

double bare_post_ms(const std::string& url, const Bytes& body)
{
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &bench::discard);
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(curl_slist_append(nullptr, "Expect:"),
                                                                              &curl_slist_free_all);
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    return bench::timed_perform_ms(easy.get());
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const std::unique_ptr<test::StandIn> standin = bench::start_standin();
    if (!standin) {
        return 1;
    }
    const std::string url = "http://" + standin->http_address().toStdString() + "/bench-sink";
    const Bytes body(body_size, 'x');

    std::vector<double> bare;
    std::vector<double> engine;
    bench::TimerLateness timer;

    for (int round = 0; round < rounds; ++round) {
        bare.push_back(bare_post_ms(url, body));

        net::WebRequest request{.url = Text(url.c_str()), .method = 1, .timeout_seconds = 888};
        request.post_data = body; // a caller hands its body over, as the upload does
        timer.start();
        QElapsedTimer clock;
        clock.start();
        net::web_request(std::move(request));
        engine.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        timer.stop();
    }

    bench::print_transfer_rows("10 MiB POST through web_request (median of " + std::to_string(rounds) + ")",
                               bench::median(engine), bench::median(bare), "bare libcurl POST", 1.1, timer.lateness());
    net::stop_all_workers();
    return 0;
}
