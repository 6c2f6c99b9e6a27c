// Measures the song upload through the whole panel path (the file dialog
// answered through its seam, the size check, the key, the multipart body,
// the file check and the transfer over HTTPS, the link shown) against a
// bare libcurl POST of the same multipart body, on loopback; and the
// lateness of a 10 ms timer on the window thread meanwhile. Run offscreen.
#include "bench_support.h"
#include "config/endpoints.h"
#include "desktop/file_dialog.h"
#include "desktop/message_box.h"
#include "net/worker_pool.h"
#include "ui/handlers.h"
#include "upload/song_upload.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

using namespace sonivane;

namespace {

constexpr int rounds = 15;
constexpr int size = 10 * 1024 * 1024 - 1;

double bare_upload_ms(const std::string& url, const Bytes& body, const QString& ca_file)
{
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(
            curl_slist_append(nullptr, "Expect:"),
            std::string(config::upload_content_type_header.substr(0, config::upload_content_type_header.size() - 2))
                .c_str()),
        &curl_slist_free_all);
    const QByteArray ca = ca_file.toLocal8Bit();
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, ca.constData());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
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
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.mp3"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(test::blob_bytes(size));
    }
    const Bytes body = upload::multipart_body(Text("2014111223595910485759.mp3"), test::blob_bytes(size).toStdString());
    const std::string url = "https://" + standin->https_address().toStdString() + "/";

    const auto window = ui::create_main_window();
    ui::UploadPanel& panel = window->controls().upload;
    std::vector<double> bare;
    std::vector<double> ours;
    bench::TimerLateness timer;
    for (int round = 0; round < rounds; ++round) {
        standin->reset(); // so that no key is already taken
        bare.push_back(bare_upload_ms(url, body, standin->ca_file()));
        standin->reset();
        desktop::set_next_chosen_file(path);
        timer.start();
        QElapsedTimer clock;
        clock.start();
        panel.upload_button->click();
        ours.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        timer.stop();
        if (panel.link_box->text().isEmpty()) {
            std::fprintf(stderr, "the upload failed: %s\n", qPrintable(panel.upload_status_label->toolTip()));
            return 1;
        }
        // Copy the link, then clear the panel for the next round.
        Q_EMIT panel.link_box->double_clicked();
        panel.upload_button->click();
    }

    bench::print_transfer_rows("10 MiB upload over HTTPS, file check and transfer (median of " +
                                   std::to_string(rounds) + ")",
                               bench::median(ours), bench::median(bare), "bare libcurl POST", 1.15, timer.lateness());
    net::stop_all_workers();
    return 0;
}
