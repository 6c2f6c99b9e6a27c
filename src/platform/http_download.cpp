/*
 * Downloads one URL into "<target>.part" through a libcurl easy handle, then renames that file
 * over the target. http_download sets up the handle with write_to_file, which writes into a Sink
 * and counts the bytes, and with report_progress when a callback is given. It runs the handle
 * through curl::perform with the cancel token. end_of then turns curl's result, the final status
 * and the sink's write flag into a DownloadEnd. Later checks can still change that ending to
 * stalled, cut_off or write_failed. finish stores the ending together with its download_code.
 */
#include "platform/http_download.h"

#include "text/percent_encode.h"

#include <QFile>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace sonivane::platform {

namespace {

// Closes the partial file if http_download returns early; on the normal path the pointer is
// released first, so its own fclose result can be checked without closing twice.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

// Shared between http_download and write_to_file through CURLOPT_WRITEDATA; `written` is later
// compared with any announced Content-Length, and `write_failed` outranks curl's own result code.
struct Sink {
    std::FILE* file;
    std::int64_t written = 0;
    bool write_failed = false;
};

// curl hands over size*count bytes, e.g. 1*16384; returning anything but that number (0 here)
// makes curl stop with CURLE_WRITE_ERROR.
std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* sink_pointer)
{
    auto* sink = static_cast<Sink*>(sink_pointer);
    const std::size_t length = size * count;
    if (std::fwrite(data, 1, length, sink->file) != length) {
        sink->write_failed = true;
        return 0;
    }
    sink->written += static_cast<std::int64_t>(length);
    return length;
}

// curl passes download total, download now, upload total, upload now; only the first two are used.
// Returning 0 lets the transfer continue.
int report_progress(void* options_pointer, curl_off_t received_total, curl_off_t received, curl_off_t, curl_off_t)
{
    const auto* options = static_cast<const DownloadOptions*>(options_pointer);
    options->progress(static_cast<std::int64_t>(received), static_cast<std::int64_t>(received_total));
    return 0;
}

// A local write failure wins over any curl code. For a curl error, a status already received means
// the reply broke off (cut_off); none means cannot_connect. On CURLE_OK, 404 or 410 gives
// not_found and any other non-2xx status gives status; e.g. OK with 503 gives status.
DownloadEnd end_of(CURLcode result, long status, bool write_failed)
{
    if (write_failed) {
        return DownloadEnd::write_failed;
    }
    switch (result) {
    case CURLE_OK:
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        return DownloadEnd::cancelled;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return DownloadEnd::not_found;
    case CURLE_COULDNT_CONNECT:
        return DownloadEnd::cannot_connect;
    case CURLE_GOT_NOTHING:
        return DownloadEnd::no_data;
    case CURLE_OPERATION_TIMEDOUT:
        return DownloadEnd::timed_out;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return DownloadEnd::tls;
    case CURLE_WRITE_ERROR:
        return DownloadEnd::write_failed;
    default:
        return status != 0 ? DownloadEnd::cut_off : DownloadEnd::cannot_connect;
    }
    if (status == 404 || status == 410) {
        return DownloadEnd::not_found;
    }
    if (status < 200 || status > 299) {
        return DownloadEnd::status;
    }
    return DownloadEnd::done;
}

// The error_code overload reports failure instead of throwing; an existing target is replaced by
// the rename.
bool replace_file(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    return !error;
}

} // namespace

// The final return is reached only for a value outside the listed enumerators.
std::uint32_t download_code(DownloadEnd end)
{
    switch (end) {
    case DownloadEnd::done:
        return 0;
    case DownloadEnd::cannot_connect:
        return 0x800C0004u;
    case DownloadEnd::not_found:
        return 0x800C0005u;
    case DownloadEnd::no_data:
        return 0x800C0007u;
    case DownloadEnd::status:
    case DownloadEnd::cut_off:
    case DownloadEnd::write_failed:
        return 0x800C0008u;
    case DownloadEnd::timed_out:
    case DownloadEnd::stalled:
        return 0x800C000Bu;
    case DownloadEnd::tls:
        return 0x800C000Eu;
    case DownloadEnd::cancelled:
        return 0x80004004u;
    }
    return 0x800C0008u;
}

// E.g. "song.mp3" gives "song.mp3.part".
QString partial_file_name(const QString& target)
{
    return target + QStringLiteral(".part");
}

DownloadResult http_download(const Text& url, const QString& target, const DownloadOptions& options,
                             const curl::CancelToken& cancel)
{
    DownloadResult outcome;
    // Sets end and code together so every return keeps them consistent; status is filled in
    // separately by getinfo.
    const auto finish = [&outcome](DownloadEnd end) {
        outcome.end = end;
        outcome.code = download_code(end);
        return outcome;
    };
    // Fails before any file is created, so nothing has to be cleaned up.
    curl::Easy easy = curl::make_easy();
    if (!easy) {
        return finish(DownloadEnd::cannot_connect);
    }
    const QString partial = partial_file_name(target);
    // "wb" truncates a partial file left from an earlier attempt at the same target.
    File file(std::fopen(QFile::encodeName(partial).constData(), "wb"));
    if (!file) {
        return finish(DownloadEnd::write_failed);
    }
    Sink sink{file.get()};
    const std::string address = text::escape_url_unsafe_bytes(url.bytes());
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &write_to_file);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (options.timeout.count() > 0) {
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    }
    // curl aborts when fewer than 1 byte per second arrives for stall_time seconds; e.g. a stall
    // time of 30 ends a download that received nothing for 30 seconds.
    if (options.stall_time.count() > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_time.count()));
    }
    if (options.progress) {
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &report_progress);
        // Passed by address; valid because perform blocks until the transfer is over.
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &options);
    }
    const CURLcode result = curl::perform(handle, cancel);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
    DownloadEnd end = end_of(result, outcome.status, sink.write_failed);
    // Both the whole-exchange limit and the low-speed limit end as CURLE_OPERATION_TIMEDOUT. With
    // a stall time set and a reply begun, the ending is reported as stalled.
    if (end == DownloadEnd::timed_out && options.stall_time.count() > 0 && outcome.status != 0) {
        end = DownloadEnd::stalled;
    }
    // Stays -1 when no length was announced. E.g. announced 1000 with 800 written gives cut_off.
    curl_off_t announced = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (end == DownloadEnd::done && announced >= 0 && announced != sink.written) {
        end = DownloadEnd::cut_off;
    }
    // Closing flushes; a flush that fails (a full disk) fails the download.
    if (std::fclose(file.release()) != 0 && end == DownloadEnd::done) {
        end = DownloadEnd::write_failed;
    }
    // When the rename fails, the complete body is still discarded and the download is reported as
    // write_failed.
    if (end != DownloadEnd::done || !replace_file(partial, target)) {
        QFile::remove(partial);
        return finish(end == DownloadEnd::done ? DownloadEnd::write_failed : end);
    }
    return finish(DownloadEnd::done);
}

} // namespace sonivane::platform
