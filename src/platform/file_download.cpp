#include "platform/file_download.h"

#include "text/percent_encode.h"

#include <QFile>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace sonivane::platform {

namespace {

// Redirects a download follows at most.
constexpr int max_redirects = 20;

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

bool replace_file(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    return !error;
}

} // namespace

TransferRequest download_request(const Text& url)
{
    TransferRequest request;
    request.url = text::escape_url_unsafe_bytes(url.bytes());
    request.follow_redirects = max_redirects;
    return request;
}

TransferOutcome download_to_file(TransferRequest request, const QString& target)
{
    const QString partial = partial_file_name(target);
    File file(std::fopen(QFile::encodeName(partial).constData(), "wb"));
    if (!file) {
        TransferOutcome outcome;
        outcome.end = TransferEnd::write_failed;
        outcome.to_file = true;
        return outcome;
    }
    request.file = file.get();
    TransferOutcome outcome = transfer(request);
    // Closing flushes; a flush that fails (a full disk) fails the download.
    if (std::fclose(file.release()) != 0 && outcome.end == TransferEnd::done) {
        outcome.end = TransferEnd::write_failed;
    }
    if (outcome.end != TransferEnd::done || !replace_file(partial, target)) {
        QFile::remove(partial);
        if (outcome.end == TransferEnd::done) {
            outcome.end = TransferEnd::write_failed;
        }
    }
    return outcome;
}

QString partial_file_name(const QString& target)
{
    return target + QStringLiteral(".part");
}

std::uint32_t download_code(const TransferOutcome& outcome)
{
    switch (outcome.end) {
    case TransferEnd::done:
        return 0;
    case TransferEnd::cancelled:
        return 0x80004004u;
    case TransferEnd::cannot_connect:
        return 0x800C0004u;
    case TransferEnd::name_not_found:
        return 0x800C0005u;
    case TransferEnd::http_status:
        return outcome.status == 404 || outcome.status == 410 ? 0x800C0005u : 0x800C0008u;
    case TransferEnd::no_data:
        return 0x800C0007u;
    case TransferEnd::timed_out:
    case TransferEnd::stalled:
        return 0x800C000Bu;
    case TransferEnd::tls:
        return 0x800C000Eu;
    case TransferEnd::bad_reply:
    case TransferEnd::cut_off:
    case TransferEnd::too_large:
    case TransferEnd::write_failed:
        break;
    }
    return 0x800C0008u;
}

} // namespace sonivane::platform
