#include "ui/panels/upload_panel.h"

#include "config/endpoints.h"
#include "desktop/clipboard.h"
#include "desktop/file_dialog.h"
#include "desktop/message_box.h"
#include "net/link_check.h"
#include "net/worker_pool.h"
#include "text/codepage.h"
#include "ui/panels/history_log.h"
#include "ui/panels/link_verdict.h"
#include "upload/portal_sign_in.h"
#include "upload/song_upload.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>

#include <limits>

namespace sonivane::ui {

namespace {

// 规定：10M以下文件！
const Text size_refused("\xB9\xE6\xB6\xA8\xA3\xBA"
                        "10M\xD2\xD4\xCF\xC2\xCE\xC4\xBC\xFE\xA3\xA1");
// 正在上传,请耐心等待！
const Text uploading("\xD5\xFD\xD4\xDA\xC9\xCF\xB4\xAB,\xC7\xEB\xC4\xCD\xD0\xC4\xB5\xC8\xB4\xFD\xA3\xA1");
const Text double_click_to_copy("\xCB\xAB\xBB\xF7\xC1\xB4\xBD\xD3\xB8\xB4\xD6\xC6"); // 双击链接复制
const Text link_copied("\xC1\xB4\xBD\xD3\xB8\xB4\xD6\xC6\xB3\xC9\xB9\xA6");          // 链接复制成功
// 上传失败,请重试！
const Text upload_failed("\xC9\xCF\xB4\xAB\xCA\xA7\xB0\xDC,\xC7\xEB\xD6\xD8\xCA\xD4\xA3\xA1");
const Text upload_failed_caption("\xC9\xCF\xB4\xAB\xCA\xA7\xB0\xDC");                   // 上传失败
const Text unreadable_file("\xCE\xDE\xB7\xA8\xB6\xC1\xC8\xA1\xCE\xC4\xBC\xFE\xA3\xA1"); // 无法读取文件！
// 文件中含有上传表单的分隔行，无法完整上传！
const Text
    breaks_the_form("\xCE\xC4\xBC\xFE\xD6\xD0\xBA\xAC\xD3\xD0\xC9\xCF\xB4\xAB\xB1\xED\xB5\xA5\xB5\xC4\xB7\xD6\xB8\xF4"
                    "\xD0\xD0\xA3\xAC\xCE\xDE\xB7\xA8\xCD\xEA\xD5\xFB\xC9\xCF\xB4\xAB\xA3\xA1");
const Text upload_cancelled("\xD2\xD1\xC8\xA1\xCF\xFB\xC9\xCF\xB4\xAB"); // 已取消上传
// 已发送完毕，等待存储确认…
const Text
    waiting_for_storage("\xD2\xD1\xB7\xA2\xCB\xCD\xCD\xEA\xB1\xCF\xA3\xAC\xB5\xC8\xB4\xFD\xB4\xE6\xB4\xA2\xC8\xB7"
                        "\xC8\xCF\xA1\xAD");

int clamped(std::int64_t bytes)
{
    return static_cast<int>(std::min<std::int64_t>(bytes, std::numeric_limits<int>::max()));
}

// The status label's text; its tooltip carries a failure's reason only.
void set_status(UploadPanel& panel, const Text& status, const Text& reason = Text())
{
    set_text(*panel.upload_status_label, status);
    panel.upload_status_label->setToolTip(codepage::qstring_from_text(reason));
}

void show_ready(UploadPanel& panel, const Text& status = Text(), const Text& reason = Text())
{
    set_text(*panel.link_box, Text());
    panel.link_box->hide();
    panel.upload_preview_button->hide();
    panel.progress_bar->hide();
    panel.cancel_button->hide();
    panel.upload_button->setEnabled(true);
    set_status(panel, status, reason);
}

void show_uploading(UploadPanel& panel, std::int64_t body_size)
{
    set_status(panel, uploading);
    panel.upload_button->setEnabled(false);
    QProgressBar& bar = *panel.progress_bar;
    bar.show();
    panel.cancel_button->show();
    bar.resetFormat();
    bar.setRange(0, clamped(body_size));
    bar.setValue(0);
}

// The bytes sent so far; once all went out, the bar says that the storage
// has yet to confirm, rather than that all is done.
void show_sent(UploadPanel& panel, std::int64_t sent, std::int64_t total)
{
    QProgressBar& bar = *panel.progress_bar;
    bar.setMaximum(clamped(total));
    bar.setValue(clamped(sent));
    if (sent >= total) {
        bar.setFormat(codepage::qstring_from_text(waiting_for_storage));
    }
}

void show_uploaded(UploadPanel& panel, const Text& link)
{
    panel.progress_bar->hide();
    panel.cancel_button->hide();
    set_text(*panel.link_box, link);
    panel.link_box->show();
    panel.link_box->setEnabled(true);
    set_status(panel, double_click_to_copy);
}

void show_failure(UploadPanel& panel, const Text& reason)
{
    show_ready(panel, upload_failed, reason);
    desktop::message_box(reason, upload_failed_caption);
}

void show_earlier_line(UploadPanel& panel, const QString& text)
{
    panel.earlier_line->setText(text);
    panel.earlier_line->setVisible(!text.isEmpty() && panel.box->isVisible());
}

// What the link check's read-back of `link` makes of it as the link of
// `file`: ok when it serves that very file. The window stays usable
// meanwhile; `cancel` stops it.
upload::UploadOutcome read_back(const Text& link, const Bytes& file, const platform::CancelToken& cancel,
                                platform::TransferOutcome& served)
{
    net::run_while_serving(
        [&served, &link, &cancel] {
            platform::TransferRequest request = net::link_check_request(link);
            request.cancel = cancel;
            served = platform::transfer(request);
        },
        cancel);
    return upload::served_as_uploaded(served, file);
}

// A file uploaded before whose public link still serves it is not sent
// again: that link shows at once, as after an upload, with a line that
// says when it was uploaded. True when so.
bool show_earlier_upload(UploadPanel& panel, HistoryLog& history, std::int64_t size, const QString& sha256,
                         const Bytes& file, LinkVerdictLine& verdict)
{
    history::Store* store = history.store();
    const std::optional<history::Entry> earlier = store != nullptr ? store->earlier_upload(size, sha256) : std::nullopt;
    if (!earlier || earlier->link.isEmpty()) {
        return false;
    }
    const Text link = codepage::text_from_qstring(earlier->link);
    const QPointer<QGroupBox> box = panel.box;
    const platform::CancelToken cancel;
    panel.upload_button->setEnabled(false);
    show_earlier_line(panel, QStringLiteral("正在检查以前上传的链接…"));
    platform::TransferOutcome served;
    const bool serves = read_back(link, file, cancel, served).ok;
    if (!box) {
        return true;
    }
    panel.upload_button->setEnabled(true);
    if (!serves) {
        show_earlier_line(panel, QStringLiteral("以前上传的链接已失效，重新上传"));
        return false;
    }
    show_uploaded(panel, link);
    panel.upload_button->setEnabled(false);
    verdict.show(net::judge_link(served, link, QDateTime::currentSecsSinceEpoch()));
    if (store == history.store() && store->set_verdict(earlier->id, verdict.text())) {
        history.notify_changed();
    }
    show_earlier_line(
        panel, QStringLiteral("这个文件已于 %1 上传过，链接仍然有效，没有再次上传")
                   .arg(QDateTime::fromMSecsSinceEpoch(earlier->time).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    return true;
}

// A start-up sign-in that still runs ends first, so that the file check
// carries the portal's cookies; 取消 ends this wait too.
void wait_for_sign_in(UploadPanel& panel, upload::PortalSignIn& sign_in)
{
    QEventLoop signing_in;
    const QMetaObject::Connection stop_waiting =
        QObject::connect(panel.cancel_button, &QPushButton::clicked, &signing_in, &QEventLoop::quit);
    sign_in.wait(signing_in);
    QObject::disconnect(stop_waiting);
}

// Sends the file, then checks that its public link serves it before that
// link counts as the upload's; the verdict on the link goes to `verdict`.
upload::UploadOutcome upload_and_confirm(UploadPanel& panel, const Text& key, const Bytes& file,
                                         const platform::CancelToken& cancel, LinkVerdictLine& verdict)
{
    const QPointer<QGroupBox> box = panel.box;
    upload::UploadOutcome outcome = upload::send_upload(
        key, upload::multipart_body(key, file),
        [&panel, box](std::int64_t sent, std::int64_t total) {
            if (box) {
                show_sent(panel, sent, total);
            }
        },
        cancel);
    if (!outcome.ok) {
        return outcome;
    }
    const Text link = upload::public_link(key);
    platform::TransferOutcome served;
    outcome = read_back(link, file, cancel, served);
    if (outcome.ok && box) {
        verdict.show(net::judge_link(served, link, QDateTime::currentSecsSinceEpoch()));
    }
    return outcome;
}

// The upload of the file at `path`, chosen in the dialog or dropped.
void upload_file(UploadPanel& panel, const QString& path, upload::PortalSignIn* sign_in, LinkVerdictLine& verdict,
                 HistoryLog& history)
{
    const std::optional<std::int64_t> checked_size = upload::file_size(path);
    if (!checked_size) {
        set_status(panel, unreadable_file);
        return;
    }
    if (*checked_size > config::upload_size_limit) {
        set_status(panel, size_refused);
        return;
    }

    const QDateTime now = QDateTime::currentDateTime();
    // The size is taken again for the key; a file that changed since the
    // check, or cannot be read whole, is not sent.
    const std::optional<std::int64_t> size = upload::file_size(path);
    const std::optional<Bytes> file = size == checked_size ? upload::read_file(path, *size) : std::nullopt;
    if (!file) {
        set_status(panel, unreadable_file);
        return;
    }
    // The form's boundary is fixed: a file holding it cannot travel whole.
    if (upload::holds_the_boundary(*file)) {
        set_status(panel, breaks_the_form);
        return;
    }
    show_earlier_line(panel, QString());
    const QString sha256 = QString::fromStdString(upload::file_sha256(*file));
    if (show_earlier_upload(panel, history, *size, sha256, *file, verdict)) {
        return;
    }
    const Text key = upload::storage_key(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                         now.time().minute(), now.time().second(), *size);

    verdict.clear();
    show_uploading(panel, static_cast<std::int64_t>(upload::multipart_body_size(key, *file)));
    // The window stays usable during the upload; 取消 stops it. Should the
    // panel go meanwhile, nothing is left to show the outcome in.
    const QPointer<QGroupBox> box = panel.box;
    const platform::CancelToken cancel;
    const QMetaObject::Connection stop =
        QObject::connect(panel.cancel_button, &QPushButton::clicked, [cancel] { cancel.cancel(); });
    if (sign_in != nullptr) {
        wait_for_sign_in(panel, *sign_in);
    }
    const upload::UploadOutcome outcome = upload_and_confirm(panel, key, *file, cancel, verdict);
    QObject::disconnect(stop);
    if (!box) {
        return;
    }
    if (!outcome.cancelled()) {
        history::Entry entry;
        entry.kind = history::Kind::upload;
        entry.title = QFileInfo(path).fileName();
        entry.path = QFileInfo(path).absoluteFilePath();
        entry.size = *size;
        entry.sha256 = sha256;
        entry.key = codepage::qstring_from_text(key);
        entry.ok = outcome.ok;
        entry.link = outcome.ok ? codepage::qstring_from_text(upload::public_link(key)) : QString();
        entry.verdict = outcome.ok ? verdict.text() : QString();
        entry.outcome = codepage::qstring_from_text(outcome.reason);
        history.record(entry);
    }
    if (outcome.ok) {
        show_uploaded(panel, upload::public_link(key));
    } else if (outcome.cancelled()) {
        show_ready(panel, upload_cancelled);
    } else {
        show_failure(panel, outcome.reason);
    }
}

} // namespace

void on_upload_clicked(UploadPanel& panel, upload::PortalSignIn* sign_in, LinkVerdictLine& verdict, HistoryLog& history)
{
    if (!text_of(*panel.link_box).empty()) {
        set_text(*panel.link_box, Text());
        panel.link_box->hide();
        panel.upload_preview_button->hide();
        set_status(panel, Text());
        verdict.clear();
        show_earlier_line(panel, QString());
        return;
    }

    const std::optional<QString> path =
        desktop::open_file_dialog(panel.box->window(), QStringLiteral("选择要上传的歌曲"),
                                  {QStringLiteral("MP3文件 (*.mp3)"), QStringLiteral("所有文件 (*)")});
    if (path) {
        upload_file(panel, *path, sign_in, verdict, history);
    }
}

void on_dropped(UploadPanel& panel, const QList<QUrl>& urls, upload::PortalSignIn* sign_in, LinkVerdictLine& verdict,
                HistoryLog& history)
{
    const auto refuse = [&panel](const QString& reason) { set_status(panel, codepage::text_from_qstring(reason)); };
    if (!text_of(*panel.link_box).empty()) {
        refuse(QStringLiteral("请先点上传歌曲清空链接"));
    } else if (!panel.upload_button->isEnabled() || !panel.progress_bar->isHidden()) {
        refuse(QStringLiteral("正在上传，请稍后再拖入"));
    } else if (urls.size() != 1) {
        refuse(QStringLiteral("一次只能拖入一个文件"));
    } else if (!urls.front().isLocalFile()) {
        refuse(QStringLiteral("只能拖入本机的文件"));
    } else if (QFileInfo(urls.front().toLocalFile()).isDir()) {
        refuse(QStringLiteral("不能上传文件夹"));
    } else {
        upload_file(panel, urls.front().toLocalFile(), sign_in, verdict, history);
    }
}

void on_link_double_clicked(UploadPanel& panel)
{
    const Text link = text_of(*panel.link_box);
    if (!link.empty()) {
        desktop::set_clipboard_text(link);
    }
    set_status(panel, link_copied);
    panel.upload_preview_button->show();
    panel.upload_button->setEnabled(true);
    panel.link_box->setEnabled(false);
}

} // namespace sonivane::ui
