// Measures the song download (save dialog answered through its seam, the
// progress dialog shown, the transfer on its worker, the rename at the end)
// against a bare libcurl download of the same 50 MiB to a file, and the
// lateness of a 10 ms timer on the window thread meanwhile. Run offscreen.
#include "bench_support.h"
#include "desktop/message_box.h"
#include "net/worker_pool.h"
#include "support/standin.h"
#include "ui/panels/song_download.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <cstdio>
#include <memory>

using namespace sonivane;

namespace {

constexpr int rounds = 15;
constexpr int size = 50 * 1024 * 1024;

std::size_t write_to(char* data, std::size_t size, std::size_t count, void* file)
{
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

double bare_download_ms(const std::string& url, const QString& path)
{
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    const std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(QFile::encodeName(path).constData(), "wb"),
                                                                  &std::fclose);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &write_to);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, file.get());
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
    // The "download done" box is answered at once.
    desktop::script_message_boxes(true);
    // In memory where the system has it: the figure is the program's, not
    // the disk's write-back.
    QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                          ? QStringLiteral("/dev/shm/sonivane-bench-XXXXXX")
                          : QDir::tempPath() + QStringLiteral("/sonivane-bench-XXXXXX"));
    const std::string url =
        "http://" + standin->http_address().toStdString() + "/blob/" + std::to_string(size) + ".mp3";
    const QString bare_path = dir.filePath(QStringLiteral("bare.mp3"));
    const QString path = dir.filePath(QStringLiteral("song.mp3"));

    std::vector<double> bare;
    std::vector<double> ours;
    bench::TimerLateness timer;
    ui::SongDownloads downloads;
    for (int round = 0; round < rounds; ++round) {
        bare.push_back(bare_download_ms(url, bare_path));
        QFile::remove(path);
        QSignalSpy ended(&downloads, &ui::SongDownloads::finished);
        timer.start();
        QElapsedTimer clock;
        clock.start();
        downloads.start(Text(url), path);
        ended.wait(60000);
        ours.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        timer.stop();
    }

    bench::print_transfer_rows("50 MiB song download (median of " + std::to_string(rounds) + ")", bench::median(ours),
                               bench::median(bare), "bare libcurl download", 1.15, timer.lateness());
    net::stop_all_workers();
    return 0;
}
