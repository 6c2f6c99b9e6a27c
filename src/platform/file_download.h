#pragma once

#include "platform/transfer.h"
#include "text/text.h"

#include <QString>

#include <cstdint>
#include <functional>

// Downloads one HTTP or HTTPS address into a file, never leaving a partial
// file where the whole one is expected and never touching a file the
// program did not create: the body goes into a file of the download's own
// beside the target (a short random name, created exclusively), which is
// renamed over the target only when the whole body arrived with a 2xx
// status (and as many bytes as any Content-Length announced). On any
// failure or cancel that file is removed and the target is left as it was.
namespace sonivane::platform {

// A GET of `url` as a download makes it: bytes a URL cannot hold escaped,
// redirects followed, the client's own header lines. The caller adds its
// limits, progress and cancel token.
TransferRequest download_request(const Text& url);

// Judges a whole 2xx reply before it takes the target's place: done keeps
// it, any other ending fails the download.
using DownloadCheck = std::function<TransferEnd(const TransferOutcome& outcome)>;

// Carries out `request` (its file is set here) into `target`. Blocks the
// calling thread: run it on a worker.
TransferOutcome download_to_file(TransferRequest request, const QString& target, const DownloadCheck& check = {});

// How a download ended, as the platform's download failure codes say it:
//   0           done
//   0x800C0004  cannot connect (refused, unreachable)
//   0x800C0005  host or resource not found (name lookup failed, 404, 410)
//   0x800C0007  no data (the server closed without answering)
//   0x800C0008  download failed (another status, a cut-off body, a file
//               that cannot be written)
//   0x800C000B  time-out (the whole exchange, or no byte for the stall time)
//   0x800C000E  certificate or TLS problem
//   0x80004004  cancelled
std::uint32_t download_code(const TransferOutcome& outcome);

} // namespace sonivane::platform
