#include "platform/file_download.h"

#include "text/percent_encode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <memory>
#include <system_error>

namespace sonivane::platform {

namespace {

// Redirects a download follows at most.
constexpr int max_redirects = 20;

// Partial files are ".sonivane-" + 8 random letters + ".part": short, so
// that any target name a folder accepts can be downloaded to.
constexpr int partial_random_letters = 8;

// A new file of the download's own in `folder`, opened for writing: it
// did not exist before (so it is no one else's, and a link of that name
// is not followed). Its name is in the device's fileName(); a closed
// device when none could be made.
std::unique_ptr<QFile> create_partial_file(const QString& folder)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    auto file = std::make_unique<QFile>();
    for (int attempt = 0; attempt < 16; ++attempt) {
        QString name = QStringLiteral(".sonivane-");
        for (int i = 0; i < partial_random_letters; ++i) {
            name += QLatin1Char(letters[QRandomGenerator::system()->bounded(static_cast<int>(sizeof letters - 1))]);
        }
        file->setFileName(QDir(folder).filePath(name + QStringLiteral(".part")));
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            break;
        }
        // Another name only when this one was taken; otherwise the folder
        // refuses new files.
        const QFileInfo taken(file->fileName());
        if (!taken.exists() && !taken.isSymLink()) {
            break;
        }
    }
    return file;
}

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

TransferOutcome download_to_file(TransferRequest request, const QString& target, const DownloadCheck& check)
{
    const std::unique_ptr<QFile> file = create_partial_file(QFileInfo(target).absolutePath());
    if (!file->isOpen()) {
        TransferOutcome outcome;
        outcome.end = TransferEnd::write_failed;
        outcome.to_file = true;
        return outcome;
    }
    request.file = file.get();
    TransferOutcome outcome = transfer(request);
    // Closing flushes; a file that cannot be written whole (a full disk)
    // fails the download.
    file->close();
    if (file->error() != QFileDevice::NoError && outcome.end == TransferEnd::done) {
        outcome.end = TransferEnd::write_failed;
    }
    if (outcome.end == TransferEnd::done && check) {
        outcome.end = check(outcome);
    }
    if (outcome.end != TransferEnd::done || !replace_file(file->fileName(), target)) {
        file->remove();
        if (outcome.end == TransferEnd::done) {
            outcome.end = TransferEnd::write_failed;
        }
    }
    return outcome;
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
    case TransferEnd::redirect_loop:
    case TransferEnd::redirect_refused:
    case TransferEnd::no_content:
    case TransferEnd::not_audio:
    case TransferEnd::cut_off:
    case TransferEnd::too_large:
    case TransferEnd::write_failed:
        break;
    }
    return 0x800C0008u;
}

} // namespace sonivane::platform
