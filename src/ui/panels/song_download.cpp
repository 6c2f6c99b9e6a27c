/*
 * Downloads a picked song to a file the user chooses, with one non-modal progress dialog for each
 * download and any number running at once. download_with_dialog() checks the link's length, offers
 * a name taken from the title or the link in the remembered folder, turns away a target already
 * being written and asks before replacing; SongDownloads::start() then creates a Download child
 * that begins the transfer on a pooled worker. The worker posts progress and its end back as
 * queued calls; ended() hands the outcome to SongDownloads::finish(), which records it in the
 * history, tells the user and emits finished().
 */
#include "ui/panels/song_download.h"

#include "desktop/message_box.h"
#include "desktop/save_dialog.h"
#include "musiclist/download_name.h"
#include "musiclist/song_file.h"
#include "net/failure_reason.h"
#include "net/worker_pool.h"
#include "platform/file_download.h"
#include "text/codepage.h"
#include "ui/controls/window_texts.h"
#include "ui/panels/history_log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <memory>

namespace sonivane::ui {

namespace {

// 链接太长，无法下载！
const Text link_too_long("\xC1\xB4\xBD\xD3\xCC\xAB\xB3\xA4\xA3\xAC\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8\xA3\xA1");
// 文件已存在，是否替换？
const Text replace_question("\xCE\xC4\xBC\xFE\xD2\xD1\xB4\xE6\xD4\xDA\xA3\xAC\xCA\xC7\xB7\xF1\xCC\xE6\xBB\xBB\xA3\xBF");
// 该文件正在下载，请等它完成或先取消。
const Text already_downloading("\xB8\xC3\xCE\xC4\xBC\xFE\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8\xA3\xAC\xC7\xEB\xB5\xC8"
                               "\xCB\xFC\xCD\xEA\xB3\xC9\xBB\xF2\xCF\xC8\xC8\xA1\xCF\xFB\xA1\xA3");
const Text download_failed("\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC\xA3\xBA"); // 下载失败：
// 下载完成，文件保存在：
const Text download_done("\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9\xA3\xAC\xCE\xC4\xBC\xFE\xB1\xA3\xB4\xE6\xD4\xDA\xA3\xBA");

// The link as wide characters must fit a buffer of 1024 with its end mark.
constexpr std::size_t wide_link_capacity = 1024;
// The progress dialog's width, in pixels.
constexpr int dialog_width = 420;
// A download that receives no byte for this long has failed.
constexpr std::chrono::seconds stall_limit(60);

QString byte_count(std::int64_t bytes)
{
    // Sizes in binary units with one decimal, formatted for the Chinese locale.
    return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

// One download: its worker, its cancel token and its dialog. The worker
// reports to the window thread only through queued calls on this object,
// which outlives the worker.
class SongDownloads::Download : public QObject {
public:
    Download(SongDownloads& owner, const Text& link, const QString& target)
        : QObject(&owner), m_owner(owner), m_link(link), m_target(target), m_dialog(nullptr)
    {
        // A range of 0 to 0 makes the dialog a busy indicator until a total is known; with no auto
        // close or reset it stays as it is when full, and a minimum duration of 0 shows it at
        // once.
        m_dialog.setWindowTitle(texts::download_caption.shown());
        m_dialog.setObjectName(QStringLiteral("下载进度"));
        m_dialog.setWindowModality(Qt::NonModal);
        m_dialog.setCancelButtonText(QStringLiteral("取消"));
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setMinimumDuration(0);
        m_dialog.setRange(0, 0);
        // One width from the start, whatever the texts grow to, so that 取消
        // never moves under the pointer; a long name is cut in its middle.
        m_dialog.setFixedWidth(dialog_width);
        // The name is cut to two thirds of the dialog's width, 280 pixels.
        const QString name =
            m_dialog.fontMetrics().elidedText(QFileInfo(target).fileName(), Qt::ElideMiddle, dialog_width * 2 / 3);
        m_dialog.setLabelText(QStringLiteral("正在下载 %1").arg(name));
        // Cancel only trips the token; the dialog and this object stay until the worker's end
        // arrives through ended().
        QObject::connect(&m_dialog, &QProgressDialog::canceled, this, [this] { m_cancel.cancel(); });
        m_dialog.show();
        // Speeds are averaged from this start.
        m_clock.start();

        platform::TransferRequest request = musiclist::song_request(link);
        request.stall_limit = stall_limit;
        // Progress is posted at most once every 50 milliseconds and reports in between are
        // dropped; last_post starts at the clock's epoch, so the first report always goes through.
        request.progress = [this, last_post = std::chrono::steady_clock::time_point()](
                               const platform::TransferProgress& moved) mutable {
            const auto now = std::chrono::steady_clock::now();
            if (now - last_post < std::chrono::milliseconds(50)) {
                return;
            }
            last_post = now;
            QMetaObject::invokeMethod(
                this, [this, moved] { show_progress(moved.received, moved.receive_total); }, Qt::QueuedConnection);
        };
        // The same token stops the transfer and is handed to the worker pool.
        request.cancel = m_cancel;
        m_worker = net::start_worker(
            [this, request = std::move(request)] {
                // Runs on the worker thread, reading m_target, which is never changed after
                // construction.
                const platform::TransferOutcome outcome =
                    platform::download_to_file(request, m_target, &musiclist::song_check);
                QMetaObject::invokeMethod(
                    this, [this, outcome] { ended(outcome); }, Qt::QueuedConnection);
            },
            m_cancel);
    }

    ~Download() override
    {
        // The worker posts to this object: it must have ended first. A
        // cancelled transfer ends within a millisecond or so.
        m_cancel.cancel();
        // Loops until the worker has ended, however long that takes; only then is it released.
        while (!m_worker->wait_finished(std::chrono::seconds(1))) {
        }
        net::release_worker(m_worker);
    }

    const Text& link() const { return m_link; }
    const QString& target() const { return m_target; }
    const platform::TransferOutcome& outcome() const { return m_outcome; }

private:
    void show_progress(std::int64_t received, std::int64_t total)
    {
        // The average since the start, the elapsed time clamped to at least 1 millisecond:
        // 2,000,000 bytes after 4,000 ms shows 500,000 bytes per second.
        const double seconds = std::max<qint64>(1, m_clock.elapsed()) / 1000.0;
        const QString speed = byte_count(static_cast<std::int64_t>(received / seconds)) + QStringLiteral("/s");
        if (total > 0) {
            // Kept in kilobytes so that any size fits the dialog's int range.
            m_dialog.setRange(0, static_cast<int>(total / 1024));
            m_dialog.setValue(static_cast<int>(received / 1024));
            m_dialog.setLabelText(
                QStringLiteral("已接收 %1 / %2，速度 %3").arg(byte_count(received), byte_count(total), speed));
        } else {
            // With no known total only the bytes received and the speed are shown, and the bar
            // stays busy.
            m_dialog.setLabelText(QStringLiteral("已接收 %1，速度 %2").arg(byte_count(received), speed));
        }
    }

    void ended(const platform::TransferOutcome& outcome)
    {
        // Stored before finish() reads it through outcome(); nothing of this object is used after
        // finish() returns.
        m_outcome = outcome;
        m_dialog.hide();
        m_owner.finish(this);
    }

    SongDownloads& m_owner;
    Text m_link;
    QString m_target;
    QProgressDialog m_dialog;
    QElapsedTimer m_clock;
    platform::CancelToken m_cancel;
    platform::TransferOutcome m_outcome;
    std::shared_ptr<net::PooledWorker> m_worker;
};

SongDownloads::SongDownloads(QObject* parent) : QObject(parent) {}

SongDownloads::~SongDownloads() = default;

bool SongDownloads::writes(const QString& target) const
{
    // Absolute paths are compared, so a relative and an absolute spelling of one file match.
    const QString path = QFileInfo(target).absoluteFilePath();
    return std::any_of(m_downloads.begin(), m_downloads.end(), [&path](const Download* download) {
        return QFileInfo(download->target()).absoluteFilePath() == path;
    });
}

void SongDownloads::cancel_all()
{
    // The list is swapped out first, so that handlers of finished() see no download left. Each
    // delete cancels and waits for its worker, and an end already posted is dropped with its
    // deleted object; there is no message and no history record.
    std::list<Download*> all;
    all.swap(m_downloads);
    for (Download* download : all) {
        const QString target = download->target();
        delete download;
        Q_EMIT finished(target, false);
    }
}

void SongDownloads::start(const Text& link, const QString& target)
{
    // Owned by this object, as its child.
    m_downloads.push_back(new Download(*this, link, target));
}

void SongDownloads::finish(Download* download)
{
    // Removed first, so writes() no longer counts this target while a message box is open.
    m_downloads.remove(download);
    const QString target = download->target();
    const platform::TransferOutcome outcome = download->outcome();
    record(download->link(), target, outcome);
    // Deleted once this queued call has returned; its worker has ended.
    download->deleteLater();
    // A cancelled download ends silently; any end that is neither done nor cancelled shows its
    // failure reason.
    if (outcome.end == platform::TransferEnd::done) {
        desktop::message_box(download_done + codepage::text_from_qstring(QDir::toNativeSeparators(target)),
                             texts::download_caption);
    } else if (outcome.end != platform::TransferEnd::cancelled) {
        desktop::message_box(download_failed + net::failure_reason(outcome), texts::download_caption);
    }
    Q_EMIT finished(target, outcome.end == platform::TransferEnd::done);
}

void SongDownloads::record(const Text& link, const QString& target, const platform::TransferOutcome& outcome)
{
    // Nothing is recorded without a history or for a cancelled download; a failed one is recorded
    // with its reason.
    if (m_history == nullptr || outcome.end == platform::TransferEnd::cancelled) {
        return;
    }
    history::Entry entry;
    entry.kind = history::Kind::download;
    entry.title = QFileInfo(target).fileName();
    entry.link = codepage::qstring_from_text(link);
    entry.path = QFileInfo(target).absoluteFilePath();
    entry.ok = outcome.end == platform::TransferEnd::done;
    // The size is read from the written file, and is -1 for a failure.
    entry.size = entry.ok ? QFileInfo(target).size() : -1;
    entry.outcome = entry.ok ? QString() : codepage::qstring_from_text(net::failure_reason(outcome));
    m_history->record(entry);
    // Only a successful download moves the remembered folder.
    if (entry.ok) {
        m_history->set_download_folder(QFileInfo(target).absolutePath());
    }
}

void download_with_dialog(const Text& link, const Text& title, SongDownloads& downloads)
{
    // The link is measured in UTF-16 units: 1024 or more is turned away, leaving room for the end
    // mark.
    if (codepage::utf16_from_gbk(link.bytes()).size() >= wide_link_capacity) {
        desktop::message_box(link_too_long, texts::warning_caption);
        return;
    }
    const QString by_title = musiclist::title_file_name(title);
    // With no usable title the name is derived from the link.
    QString offered = by_title.isEmpty() ? musiclist::default_file_name(link) : by_title;
    // Without a history no folder is offered.
    const QString folder = downloads.history() != nullptr ? downloads.history()->download_folder() : QString();
    std::optional<QString> target;
    // Asks again until the user cancels, picks a name not in use, or agrees to replace the file.
    for (;;) {
        target = desktop::save_file_dialog(texts::download_caption.shown(), offered, folder);
        if (!target) {
            return;
        }
        // A target already being downloaded ends the whole attempt instead of asking again.
        if (downloads.writes(*target)) {
            desktop::message_box(already_downloading, texts::download_caption);
            return;
        }
        if (!QFileInfo::exists(*target) ||
            desktop::message_box(replace_question, texts::download_caption, desktop::MessageButtons::yes_no) ==
                desktop::result_yes) {
            break;
        }
        // Not replaced: the user picks another name, starting from this one.
        offered = QFileInfo(*target).absoluteFilePath();
    }
    // Reached only through the break, so the target is set and confirmed.
    downloads.start(link, *target);
}

} // namespace sonivane::ui
