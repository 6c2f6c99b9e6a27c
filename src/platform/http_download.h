#pragma once

#include "platform/curl_handles.h"
#include "text/text.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

// Downloads one HTTP or HTTPS address into a file, never leaving a partial
// file where the whole one is expected: the body goes into "<target>.part"
// beside the target, which is renamed over the target only when the whole
// body arrived with a 2xx status (and as many bytes as any Content-Length
// announced). On any failure the partial file is removed and the target is
// left as it was.
namespace sonivane::platform {

// How a download ended, with a code shaped like the platform's download
// failure codes:
//   0           done
//   0x800C0004  cannot connect (refused, unreachable)
//   0x800C0005  host or resource not found (name lookup failed, 404, 410)
//   0x800C0007  no data (the server closed without answering)
//   0x800C0008  download failed (another status, a cut-off body, a file
//               that cannot be written)
//   0x800C000B  time-out (the whole exchange, or no byte for the stall time)
//   0x800C000E  certificate or TLS problem
//   0x80004004  cancelled
enum class DownloadEnd {
    done,
    cannot_connect,
    not_found,
    no_data,
    status,
    cut_off,
    write_failed,
    timed_out,
    stalled,
    tls,
    cancelled
};

struct DownloadResult {
    DownloadEnd end = DownloadEnd::done;
    std::uint32_t code = 0;
    long status = 0; // of the final response, 0 when none came
};

std::uint32_t download_code(DownloadEnd end);

struct DownloadOptions {
    // For the whole exchange; zero: no limit.
    std::chrono::milliseconds timeout{0};
    // Fails when no body byte arrives for this long; zero: never.
    std::chrono::seconds stall_time{0};
    // Called on the downloading thread with the bytes received so far and
    // the announced total (0 when unknown), as they arrive.
    std::function<void(std::int64_t received, std::int64_t total)> progress;
};

// Blocks the calling thread (run it on a worker). `url` goes out as given,
// except that bytes a URL cannot hold are escaped.
DownloadResult http_download(const Text& url, const QString& target, const DownloadOptions& options,
                             const curl::CancelToken& cancel);

// The partial file's name for a target.
QString partial_file_name(const QString& target);

} // namespace sonivane::platform
