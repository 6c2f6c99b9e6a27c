#include "ui/panels/song_download.h"

#include "desktop/message_box.h"
#include "desktop/save_dialog.h"
#include "musiclist/download_name.h"
#include "text/codepage.h"
#include "ui/controls/window_texts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <thread>

namespace sonivane::ui {

namespace {

// 链接太长，无法下载！
const Text link_too_long("\xC1\xB4\xBD\xD3\xCC\xAB\xB3\xA4\xA3\xAC\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8\xA3\xA1");
// 文件已存在，是否替换？
const Text replace_question("\xCE\xC4\xBC\xFE\xD2\xD1\xB4\xE6\xD4\xDA\xA3\xAC\xCA\xC7\xB7\xF1\xCC\xE6\xBB\xBB\xA3\xBF");
const Text download_failed("\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBA"); // 下载失败：
// 下载完成，文件保存在：
const Text download_done("\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9\xA3\xAC\xCE\xC4\xBC\xFE\xB1\xA3\xB4\xE6\xD4\xDA\xA3\xBA");

// The link as wide characters must fit a buffer of 1024 with its end mark.
constexpr std::size_t wide_link_capacity = 1024;
// A download that receives no byte for this long has failed.
constexpr std::chrono::seconds stall_time(60);

QString byte_count(std::int64_t bytes)
{
    return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

QString failure_reason(const platform::DownloadResult& result)
{
    using platform::DownloadEnd;
    switch (result.end) {
    case DownloadEnd::done:
    case DownloadEnd::cancelled:
        return {};
    case DownloadEnd::not_found:
        return result.status != 0 ? QStringLiteral("服务器返回 %1").arg(result.status) : QStringLiteral("找不到服务器");
    case DownloadEnd::status:
        return QStringLiteral("服务器返回 %1").arg(result.status);
    case DownloadEnd::cannot_connect:
        return QStringLiteral("无法连接服务器");
    case DownloadEnd::no_data:
        return QStringLiteral("服务器没有返回数据");
    case DownloadEnd::cut_off:
        return QStringLiteral("连接中断，文件不完整");
    case DownloadEnd::write_failed:
        return QStringLiteral("无法写入文件");
    case DownloadEnd::timed_out:
        return QStringLiteral("连接超时");
    case DownloadEnd::stalled:
        return QStringLiteral("连接超时：%1 秒没有收到数据").arg(stall_time.count());
    case DownloadEnd::tls:
        return QStringLiteral("证书或加密连接出错");
    }
    return QStringLiteral("未知错误");
}

// One download: its worker thread, its cancel token and its dialog. The
// worker reports to the window thread only through queued calls on this
// object, which outlives the worker.
class SongDownloads::Download : public QObject {
public:
    Download(SongDownloads& owner, const Text& link, const QString& target)
        : QObject(&owner), m_owner(owner), m_target(target), m_dialog(nullptr)
    {
        m_dialog.setWindowTitle(codepage::qstring_from_text(texts::download_caption));
        m_dialog.setObjectName(QStringLiteral("下载进度"));
        m_dialog.setWindowModality(Qt::NonModal);
        m_dialog.setCancelButtonText(QStringLiteral("取消"));
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setMinimumDuration(0);
        m_dialog.setRange(0, 0);
        m_dialog.setLabelText(QStringLiteral("正在下载 %1").arg(QFileInfo(target).fileName()));
        QObject::connect(&m_dialog, &QProgressDialog::canceled, this, [this] { m_cancel.cancel(); });
        m_dialog.show();
        m_clock.start();

        m_worker = std::thread([this, link] {
            platform::DownloadOptions options;
            options.stall_time = stall_time;
            auto last_post = std::chrono::steady_clock::time_point();
            options.progress = [this, &last_post](std::int64_t received, std::int64_t total) {
                const auto now = std::chrono::steady_clock::now();
                if (now - last_post < std::chrono::milliseconds(50)) {
                    return;
                }
                last_post = now;
                QMetaObject::invokeMethod(
                    this, [this, received, total] { show_progress(received, total); }, Qt::QueuedConnection);
            };
            const platform::DownloadResult result = platform::http_download(link, m_target, options, m_cancel);
            QMetaObject::invokeMethod(
                this, [this, result] { ended(result); }, Qt::QueuedConnection);
        });
    }

    ~Download() override
    {
        m_cancel.cancel();
        m_worker.join();
    }

    const QString& target() const { return m_target; }
    const platform::DownloadResult& result() const { return m_result; }

private:
    void show_progress(std::int64_t received, std::int64_t total)
    {
        const double seconds = std::max<qint64>(1, m_clock.elapsed()) / 1000.0;
        const QString speed = byte_count(static_cast<std::int64_t>(received / seconds)) + QStringLiteral("/s");
        if (total > 0) {
            // Kept in kilobytes so that any size fits the dialog's int range.
            m_dialog.setRange(0, static_cast<int>(total / 1024));
            m_dialog.setValue(static_cast<int>(received / 1024));
            m_dialog.setLabelText(
                QStringLiteral("已接收 %1 / %2，速度 %3").arg(byte_count(received), byte_count(total), speed));
        } else {
            m_dialog.setLabelText(QStringLiteral("已接收 %1，速度 %2").arg(byte_count(received), speed));
        }
    }

    void ended(const platform::DownloadResult& result)
    {
        m_result = result;
        m_dialog.hide();
        m_owner.finish(this);
    }

    SongDownloads& m_owner;
    QString m_target;
    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
    platform::curl::CancelToken m_cancel;
    platform::DownloadResult m_result;
    std::thread m_worker;
};

SongDownloads::SongDownloads(QObject* parent) : QObject(parent) {}

SongDownloads::~SongDownloads() = default;

void SongDownloads::start(const Text& link, const QString& target)
{
    // Owned by this object, as its child.
    m_downloads.push_back(new Download(*this, link, target));
}

void SongDownloads::finish(Download* download)
{
    m_downloads.remove(download);
    const QString target = download->target();
    const platform::DownloadResult result = download->result();
    // Deleted once this queued call has returned; its worker has ended.
    download->deleteLater();
    if (result.end == platform::DownloadEnd::done) {
        desktop::message_box(download_done + codepage::text_from_qstring(QDir::toNativeSeparators(target)),
                             texts::download_caption);
    } else if (result.end != platform::DownloadEnd::cancelled) {
        desktop::message_box(download_failed + codepage::text_from_qstring(failure_reason(result)),
                             texts::download_caption);
    }
    Q_EMIT finished(target, result.end == platform::DownloadEnd::done);
}

void download_with_dialog(const Text& link, SongDownloads& downloads)
{
    if (codepage::utf16_from_gbk(link.bytes()).size() >= wide_link_capacity) {
        desktop::message_box(link_too_long, texts::warning_caption);
        return;
    }
    const std::optional<QString> target = desktop::save_file_dialog(
        codepage::qstring_from_text(texts::download_caption), musiclist::default_file_name(link));
    if (!target) {
        return;
    }
    if (QFileInfo::exists(*target) && desktop::message_box(replace_question, texts::download_caption,
                                                           desktop::MessageButtons::yes_no) != desktop::result_yes) {
        return;
    }
    downloads.start(link, *target);
}

} // namespace sonivane::ui
