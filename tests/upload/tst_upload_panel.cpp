/*
 * Runs the upload panel of the main window against a local test server, `m_standin`, whose logged
 * requests, faults and stored files each test reads or sets. Each test resets the server, builds
 * and shows a fresh window with the upload panel open, and queues a chosen file or a dialog answer
 * through the desktop seams. It then clicks or drops and checks the panel's widgets, the shown
 * messages and the logged requests. A click returns only once the upload has ended, so timers and
 * watchers started before it act while the upload runs. `cleanup` undoes every seam so that no
 * test leaks state into the next.
 */
#include "config/endpoints.h"
#include "desktop/file_dialog.h"
#include "desktop/media_player.h"
#include "desktop/message_box.h"
#include "net/worker_pool.h"
#include "support/gbk.h"
#include "support/standin.h"
#include "ui/handlers.h"
#include "ui/panels/upload_panel.h"
#include "upload/portal_sign_in.h"
#include "upload/song_upload.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

using namespace sonivane;
using sonivane::test::as_text;
using sonivane::test::bytes;
using sonivane::test::header_value;

namespace {

// The outcome of one `exchange`; the body is whatever arrived, even when the status is an error.
struct Reply {
    // Stays 0 when `curl_easy_perform` fails, for example when the connection is refused, so a
    // compare against 200 also catches a transport failure.
    long status = 0;
    QByteArray body;
};

// A plain libcurl exchange beside the program's own: a GET, or a POST when
// `body` is given. HTTPS is verified against the stand-in's CA.
Reply exchange(const QString& url, const QString& ca_file, const std::optional<QByteArray>& body = std::nullopt,
               const char* header = nullptr)
{
    // The handle is freed by the unique_ptr on every return path; the header list is freed by hand
    // below, after perform, because curl reads it during the transfer.
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    const QByteArray address = url.toUtf8();
    const QByteArray ca = ca_file.toUtf8();
    std::string reply;
    curl_slist* headers = header != nullptr ? curl_slist_append(nullptr, header) : nullptr;
    curl_easy_setopt(easy.get(), CURLOPT_URL, address.constData());
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, ca.constData());
    // An empty proxy string makes libcurl use no proxy at all, not even one named in the
    // environment, so requests reach the local server directly.
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    // With no header given, `headers` is null and curl keeps its default headers; freeing a null
    // list below does nothing.
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, headers);
    if (body) {
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body->constData());
        // The size is given explicitly because the bodies are binary. Without it curl would take
        // strlen and stop at the first zero byte, which `pattern` puts in every 256th position for
        // some seeds.
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &test::append_reply);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 30L);
    // Stops libcurl from using signals for its timeout, which matters in a process that runs other
    // threads.
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    Reply result;
    if (curl_easy_perform(easy.get()) == CURLE_OK) {
        // The status is read only after a completed exchange, so a failed perform leaves it at 0.
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &result.status);
    }
    curl_slist_free_all(headers);
    // The body is kept even on failure, so a partial reply is still visible to the caller.
    result.body = QByteArray::fromStdString(reply);
    return result;
}

// Builds `n` deterministic bytes that differ by seed, so two files of the same size still differ
// in content. Byte i is (i*31 + seed) mod 256; for example, pattern(3, 5) gives 5, 36, 67.
QByteArray pattern(qsizetype n, int seed)
{
    QByteArray data(n, '\0');
    for (qsizetype i = 0; i < n; ++i) {
        data[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    }
    return data;
}

// Hex digest, compared with the digest the server logs for the file it parsed, so a corrupted or
// cut-short file shows as a mismatch.
QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The storage key the upload would derive for a file of `size` bytes at `moment`, to the second.
// Tests compute it for the seconds around a click because the key depends on the clock when the
// upload ran.
Text key_at(const QDateTime& moment, qint64 size)
{
    return upload::storage_key(moment.date().year(), moment.date().month(), moment.date().day(), moment.time().hour(),
                               moment.time().minute(), moment.time().second(), size);
}

// The value at `path` inside nested JSON objects.
QJsonValue field(QJsonValue value, std::initializer_list<const char*> path)
{
    // A missing name or a non-object on the way yields an undefined value, so a wrong path gives
    // an empty string rather than a crash.
    for (const char* name : path) {
        value = value.toObject().value(QLatin1String(name));
    }
    return value;
}

// The server labels each logged request with a route; this test cares about "file-stat" and
// "upload".
QString route_of(const QJsonValue& request)
{
    return field(request, {"route"}).toString();
}

} // namespace

// Qt test slots run in declaration order, each wrapped by `init` and `cleanup`; a slot with a
// `_data` partner runs once per row.
class UploadPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void upload_stores_the_file_and_copies_its_link();
    void window_stays_usable_while_uploading();
    void size_limit_data();
    void size_limit();
    void cancel_changes_nothing();
    void failures_data();
    void failures();
    void unreadable_file_is_not_sent();
    void file_holding_the_boundary_is_not_sent();
    void program_end_stops_an_upload_quietly();
    void cancel_stops_the_upload_data();
    void cancel_stops_the_upload();
    void waiting_for_the_storage_is_said();
    void closing_during_an_upload_cancels_it();
    void real_file_dialog();
    void drop_data();
    void drop();

private:
    // Always refers to the panel of the current `m_window`, which `init` replaces before every
    // test.
    ui::UploadPanel& panel() const { return m_window->controls().upload; }
    QProgressBar& bar() const { return *panel().progress_bar; }
    // Returns an empty path when the file cannot be written whole, which callers check or pass on
    // to the dialog seam.
    QString write_file(const QString& name, const QByteArray& content) const
    {
        // All files go into one temporary folder that lives for the whole run, so names can repeat
        // across tests and overwrite earlier content.
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            return {};
        }
        return path;
    }
    QString link_for(const QString& key) const
    {
        return QStringLiteral("http://") + m_standin.http_address() + QLatin1Char('/') + key;
    }
    // The logged requests of the upload's two routes, oldest first, from
    // the `from`th logged request on.
    QJsonArray upload_requests(qsizetype from = 0) const
    {
        QJsonArray wanted;
        const QJsonArray all = m_standin.requests();
        for (qsizetype i = from; i < all.size(); ++i) {
            const QJsonValue request = all[i];
            // Keeps only the two routes an upload uses, so the preview GETs and the setup requests
            // do not disturb the counts.
            if (route_of(request) == QStringLiteral("file-stat") || route_of(request) == QStringLiteral("upload")) {
                wanted.append(request);
            }
        }
        return wanted;
    }
    // The panel's idle state, used after every refused, failed or cancelled upload: no link,
    // preview, bar or cancel button, an enabled upload button, and the given status text.
    void verify_ready(const QString& status) const
    {
        QCOMPARE(panel().link_box->text(), QString());
        QVERIFY(panel().link_box->isHidden());
        QVERIFY(panel().upload_preview_button->isHidden());
        QVERIFY(bar().isHidden());
        QVERIFY(panel().cancel_button->isHidden());
        QVERIFY(panel().upload_button->isEnabled());
        QCOMPARE(panel().upload_status_label->text(), status);
    }

    // Started once for the whole run in `initTestCase` and cleared in `init`, so its address and
    // CA file stay the same for all tests.
    test::StandIn m_standin;
    QTemporaryDir m_files;
    // Destroyed and rebuilt around each test so widget state from one test cannot reach the next.
    std::unique_ptr<ui::MainWindow> m_window;
};

void UploadPanelTest::initTestCase()
{
    QString error;
    // Everything else depends on the server, so a failed start stops the run with the server's own
    // error message.
    QVERIFY2(m_standin.start(error), qPrintable(error));
    // Points the program's services at the server; the `failures` test calls this again to undo
    // its own environment change.
    m_standin.redirect_services();
    QVERIFY(m_files.isValid());
}

void UploadPanelTest::init()
{
    // Clears the request log, the faults and the stored files, so counts such as
    // `requests().isEmpty()` start from zero in every test.
    QVERIFY(m_standin.reset());
    m_window = ui::create_main_window();
    m_window->show();
    // The panel's visibility checks need a window that is actually exposed, not merely shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->controls().upload_panel_button->click();
    QVERIFY(panel().box->isVisible());
    // Message boxes are scripted for the whole test, so a failure box cannot block a click; their
    // texts become readable through `desktop::shown_messages`.
    desktop::script_message_boxes(true);
}

void UploadPanelTest::cleanup()
{
    // The window goes first, while the seams it may still touch during destruction are in their
    // test state; the seams are reset after.
    m_window.reset();
    desktop::reset_message_boxes();
    desktop::reset_file_dialogs();
    // Undoes the short timeout that the "time-out" row of `failures` sets.
    upload::set_transfer_timeout_for_tests(std::nullopt);
}

void UploadPanelTest::upload_stores_the_file_and_copies_its_link()
{
    // A real song, so that the preview can play it.
    const Reply song = exchange(QStringLiteral("http://%1/97773.mp3").arg(m_standin.http_address()), {});
    // The test needs a real song so that the panel's playability verdict and the preview have real
    // audio to work with.
    QCOMPARE(song.status, 200L);
    // A non-Latin file name checks that the path survives on its way to the upload.
    const QString path = write_file(QStringLiteral("歌曲.mp3"), song.body);
    QVERIFY(!path.isEmpty());
    upload::sign_in();
    desktop::set_next_chosen_file(path);

    // Counted before the click, so the single extra "mp3" request afterwards is the panel's own
    // check that the link serves the file.
    const qsizetype fetched_before = m_standin.requests_to(QStringLiteral("mp3"));
    const QDateTime before = QDateTime::currentDateTime();
    panel().upload_button->click();
    const QDateTime after = QDateTime::currentDateTime();

    // Uploaded: the link of the key of that moment and size.
    const QJsonArray sent = upload_requests();
    QCOMPARE(sent.size(), 2);
    const QJsonObject check = sent[0].toObject();
    const QJsonObject transfer = sent[1].toObject();
    QCOMPARE(route_of(check), QStringLiteral("file-stat"));
    QCOMPARE(route_of(transfer), QStringLiteral("upload"));
    const QString key = field(transfer, {"multipart", "fields", "key"}).toString();
    // The click may cross a second boundary, so the key must match the moment before or the moment
    // after it.
    QVERIFY2(key == QString::fromLatin1(bytes(key_at(before, song.body.size()))) ||
                 key == QString::fromLatin1(bytes(key_at(after, song.body.size()))),
             qPrintable(key));
    const QString link = link_for(key);
    QCOMPARE(panel().link_box->text(), link);
    QVERIFY(panel().link_box->isVisible());
    QVERIFY(panel().link_box->isEnabled());
    QVERIFY(!panel().upload_button->isEnabled());
    QVERIFY(panel().upload_preview_button->isHidden());
    QVERIFY(bar().isHidden());
    QCOMPARE(panel().upload_status_label->text(), QStringLiteral("双击链接复制"));
    QCOMPARE(panel().upload_status_label->toolTip(), QString());
    QVERIFY(desktop::shown_messages().empty());
    // Shown only once the link served the file, with its verdict.
    QCOMPARE(m_standin.requests_to(QStringLiteral("mp3")), fetched_before + 1);
    QCOMPARE(m_standin.last_request().value(QStringLiteral("path")).toString(), QLatin1Char('/') + key);
    QLabel& verdict = *panel().verdict_line;
    // Only the start of the verdict is fixed, because the duration's decimals depend on the
    // decoder.
    QVERIFY2(verdict.text().startsWith(QStringLiteral("✓ 可播放 · MP3 128 kbps · 46.")), qPrintable(verdict.text()));
    QVERIFY(verdict.isVisible());
    QCOMPARE(panel().link_box->toolTip(), verdict.text());
    QCOMPARE(panel().link_box->accessibleDescription(), verdict.text());

    // The file check carried the portal's sign-in cookie.
    QCOMPARE(check.value(QStringLiteral("scheme")).toString(), QStringLiteral("https"));
    // The stat request's form body names a fixed bucket and the same key as the transfer.
    QCOMPARE(QByteArray::fromBase64(check.value(QStringLiteral("body_b64")).toString().toLatin1()),
             "bucket=qq4827150&key=" + key.toLatin1());
    QVERIFY(header_value(check, QStringLiteral("Cookie")).contains(QStringLiteral("portal_session=")));

    // The transfer: the form the endpoint parsed, and the file whole.
    QCOMPARE(transfer.value(QStringLiteral("scheme")).toString(), QStringLiteral("https"));
    QCOMPARE(header_value(transfer, QStringLiteral("Content-Type")),
             QStringLiteral("multipart/form-data; boundary=----moxieboundary1397047764656"));
    // A fixed part plus three times the key, which appears as the key field, the name field and
    // the filename checked below, plus the file bytes.
    QCOMPARE(transfer.value(QStringLiteral("body_length")).toInteger(),
             qint64(555 + 3 * key.size() + song.body.size()));
    const QJsonObject form = transfer.value(QStringLiteral("multipart")).toObject();
    const QJsonObject fields = form.value(QStringLiteral("fields")).toObject();
    QCOMPARE(fields.value(QStringLiteral("name")).toString(), key);
    // Compared without printing: a failure must not show the token.
    QVERIFY2(fields.value(QStringLiteral("token")).toString().toStdString() ==
                 std::string(config::storage_upload_token),
             "the token field differs from the upload token");
    const QJsonObject file = form.value(QStringLiteral("file")).toObject();
    QCOMPARE(file.value(QStringLiteral("filename")).toString(), key);
    QCOMPARE(file.value(QStringLiteral("content_type")).toString(), QStringLiteral("audio/mpeg"));
    QCOMPARE(file.value(QStringLiteral("sha256")).toString(), sha256(song.body));
    // Fetching the link independently proves the stored bytes equal the song, not just that the
    // server logged a matching digest.
    const Reply stored = exchange(link, {});
    QCOMPARE(stored.status, 200L);
    QVERIFY(stored.body == song.body);

    // Copied.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseDClick(panel().link_box, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), link);
    QCOMPARE(panel().upload_status_label->text(), QStringLiteral("链接复制成功"));
    QVERIFY(panel().upload_preview_button->isVisible());
    QVERIFY(panel().upload_button->isEnabled());
    QVERIFY(!panel().link_box->isEnabled());
    QCOMPARE(panel().link_box->text(), link);

    // 试听 plays the stored file from the public download host.
    QVERIFY(m_standin.reset());
    panel().upload_preview_button->click();
    QCOMPARE(panel().upload_preview_button->text(), QStringLiteral("停止"));
    // Playback runs asynchronously, so the log is polled for up to 10 s until a GET of the stored
    // key appears.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const QJsonValue& request : m_standin.requests()) {
                if (request.toObject().value(QStringLiteral("method")).toString() == QStringLiteral("GET") &&
                    request.toObject().value(QStringLiteral("path")).toString() == QLatin1Char('/') + key) {
                    return true;
                }
            }
            return false;
        }(),
        10000);
    // The second click stops playback before the panel is cleared.
    panel().upload_preview_button->click();

    // A click in copied state only clears the panel.
    panel().upload_button->click();
    verify_ready(QString());
    QVERIFY(verdict.isHidden());
    QCOMPARE(panel().link_box->toolTip(), QString());
    // Still one dialog: the click after copying cleared the panel without opening a new one.
    QCOMPARE(desktop::opened_file_dialogs().size(), 1u);
}

void UploadPanelTest::window_stays_usable_while_uploading()
{
    // 200000 bytes with a slowed upload route keep the transfer running past the timer below.
    const QByteArray content = pattern(200000, 3);
    desktop::set_next_chosen_file(write_file(QStringLiteral("slow.mp3"), content));
    // The fault delays the upload route by 1.5, long enough to cover the timer at 500 ms.
    QVERIFY(m_standin.set_fault(QStringLiteral("upload"), QStringLiteral("slow"), 1.5));
    QString status_meanwhile;
    bool button_enabled_meanwhile = true;
    bool bar_shown_meanwhile = false;
    bool link_hidden_meanwhile = false;
    // Fires during the blocking click, so the values it records are the panel's state mid-upload;
    // the search button click then proves the window still reacts.
    QTimer::singleShot(500, m_window.get(), [&] {
        status_meanwhile = panel().upload_status_label->text();
        button_enabled_meanwhile = panel().upload_button->isEnabled();
        bar_shown_meanwhile = bar().isVisible();
        link_hidden_meanwhile = panel().link_box->isHidden();
        m_window->controls().search_panel_button->click();
    });

    panel().upload_button->click();

    QCOMPARE(status_meanwhile, QStringLiteral("正在上传,请耐心等待！"));
    QVERIFY(!button_enabled_meanwhile);
    QVERIFY(bar_shown_meanwhile);
    QVERIFY(link_hidden_meanwhile);
    // The search panel came forward meanwhile; the outcome still went into
    // the hidden upload panel.
    QVERIFY(m_window->controls().search.box->isVisible());
    QVERIFY(panel().box->isHidden());
    // The key is unknown here, so only the link prefix is checked.
    QVERIFY(panel().link_box->text().startsWith(link_for(QString())));
    QVERIFY(!panel().link_box->isHidden());
    QCOMPARE(panel().upload_status_label->text(), QStringLiteral("双击链接复制"));
}

void UploadPanelTest::size_limit_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("sent");
    // 10485760 is 10 * 1024 * 1024; the limit is exclusive, so this exact size is refused and one
    // byte less is sent.
    QTest::newRow("10 MiB refused") << qsizetype(10485760) << false;
    QTest::newRow("one byte less sent") << qsizetype(10485759) << true;
}

void UploadPanelTest::size_limit()
{
    QFETCH(qsizetype, size);
    QFETCH(bool, sent);
    const QByteArray content = pattern(size, 11);
    desktop::set_next_chosen_file(write_file(QStringLiteral("big.mp3"), content));
    QList<int> progress;
    bool bar_shown_with_progress = true;
    // Records every bar value and whether the bar was visible each time, to check that progress
    // grows monotonically and ends at the body's length.
    connect(&bar(), &QProgressBar::valueChanged, this, [&](int value) {
        progress.append(value);
        bar_shown_with_progress = bar_shown_with_progress && bar().isVisible();
    });

    panel().upload_button->click();

    // A refused file must leave the panel idle with the limit message and reach neither route.
    if (!sent) {
        verify_ready(QStringLiteral("规定：10M以下文件！"));
        QVERIFY(upload_requests().isEmpty());
        return;
    }
    QCOMPARE(panel().upload_status_label->text(), QStringLiteral("双击链接复制"));
    const QJsonArray requests = upload_requests();
    QCOMPARE(requests.size(), 2);
    const QJsonObject file = field(requests[1], {"multipart", "file"}).toObject();
    QCOMPARE(file.value(QStringLiteral("length")).toInteger(), qint64(size));
    QCOMPARE(file.value(QStringLiteral("sha256")).toString(), sha256(content));
    // The bar followed the bytes really sent, up to the whole body.
    const qint64 body_size = requests[1].toObject().value(QStringLiteral("body_length")).toInteger();
    QVERIFY(!progress.isEmpty());
    // The bar's last value equals the multipart body length the server logged, so progress counts
    // body bytes, not file bytes.
    QCOMPARE(qint64(progress.last()), body_size);
    // Values only ever grew; is_sorted also accepts repeats.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QVERIFY(bar_shown_with_progress);
    QVERIFY(bar().isHidden());
}

void UploadPanelTest::cancel_changes_nothing()
{
    // A prior status is set first to show that a cancelled dialog leaves even that text in place.
    panel().upload_status_label->setText(QStringLiteral("规定：10M以下文件！"));
    // nullopt makes the dialog seam report a cancel.
    desktop::set_next_chosen_file(std::nullopt);

    panel().upload_button->click();

    verify_ready(QStringLiteral("规定：10M以下文件！"));
    QVERIFY(m_standin.requests().isEmpty());
    QCOMPARE(desktop::opened_file_dialogs().size(), 1u);
    const desktop::OpenedFileDialog& dialog = desktop::opened_file_dialogs().front();
    // The first filter is the MP3 one, so it is the dialog's default selection.
    QCOMPARE(dialog.name_filters.value(0), QStringLiteral("MP3文件 (*.mp3)"));
    QVERIFY(dialog.name_filters.contains(QStringLiteral("所有文件 (*)")));
}

void UploadPanelTest::failures_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("reason");
    // Each row pairs a cause set up in `failures` with the reason the panel must show as its
    // tooltip and in its message box.
    QTest::newRow("bad token") << "token"
                               << "服务器返回 401: bad token";
    QTest::newRow("key already stored") << "clash"
                                        << "服务器返回 409: key exists";
    QTest::newRow("server error") << "status"
                                  << "服务器返回 500";
    QTest::newRow("time-out") << "silent"
                              << "连接超时";
    QTest::newRow("connection dropped") << "close"
                                        << "服务器没有返回数据";
    QTest::newRow("untrusted certificate") << "untrusted"
                                           << "证书或加密连接出错";
    QTest::newRow("stored as another file") << "other"
                                            << "存储中的文件与上传的不同";
    QTest::newRow("public link refused") << "private"
                                         << "上传后链接打不开：服务器返回 403";
}

void UploadPanelTest::failures()
{
    QFETCH(QString, cause);
    QFETCH(QString, reason);
    // `earlier` has the same size as `content` but other bytes, so a clash on the key can be
    // detected by comparing the stored body.
    const QByteArray content = pattern(5000, 5);
    const QByteArray earlier = pattern(5000, 6);
    desktop::set_next_chosen_file(write_file(QStringLiteral("song.mp3"), content));
    if (cause == QStringLiteral("token")) {
        // Posting a new token to the server makes the program's configured token wrong.
        QVERIFY(exchange(QStringLiteral("http://%1/__standin/upload-token").arg(m_standin.http_address()), {},
                         QByteArray("another-token"))
                    .status == 200);
    } else if (cause == QStringLiteral("clash")) {
        // Someone else's file of the same size already holds the key of
        // every moment the upload may take.
        const QDateTime now = QDateTime::currentDateTime();
        // Keys are per second and per size, so filling twelve seconds, from one before now to ten
        // after, covers every key the upload may use while this loop and the click run.
        for (int second = -1; second <= 10; ++second) {
            const Text key = key_at(now.addSecs(second), earlier.size());
            // The form is built by the program's own function and posted with its boundary, so the
            // server stores it exactly as it would an upload.
            const Bytes body = upload::multipart_body(key, earlier.toStdString());
            const Reply stored =
                exchange(QStringLiteral("https://%1/").arg(m_standin.https_address()), m_standin.ca_file(),
                         QByteArray(body.data(), static_cast<qsizetype>(body.size())),
                         "Content-Type: multipart/form-data; boundary=----moxieboundary1397047764656");
            QCOMPARE(stored.status, 200L);
        }
    } else if (cause == QStringLiteral("other")) {
        // The storage takes the file and serves another under its key.
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = -1; second <= 10; ++second) {
            // Marks each possible key so that the server stores the upload but serves different
            // bytes under it, which the panel's after-upload check must catch.
            QVERIFY(m_standin.serve_other(bytes(key_at(now.addSecs(second), content.size()))));
        }
    } else if (cause == QStringLiteral("private")) {
        QVERIFY(m_standin.set_fault(QStringLiteral("mp3"), QStringLiteral("status"), 0, 403));
    } else if (cause == QStringLiteral("untrusted")) {
        // Without the CA variable the program cannot trust the HTTPS certificate;
        // `redirect_services` after the click sets it again for the tests that follow.
        qunsetenv("SONIVANE_CA_FILE");
    } else if (cause == QStringLiteral("silent")) {
        // A short transfer timeout makes a silent server fail quickly instead of holding the test.
        upload::set_transfer_timeout_for_tests(1);
        QVERIFY(m_standin.set_fault(QStringLiteral("upload"), cause));
    } else {
        QVERIFY(m_standin.set_fault(QStringLiteral("upload"), cause, 0, 500));
    }
    // Setup may itself log requests, such as the posts in the clash case, so only later requests
    // are checked.
    const qsizetype logged_before = m_standin.requests().size();

    panel().upload_button->click();
    m_standin.redirect_services();

    verify_ready(QStringLiteral("上传失败,请重试！"));
    QCOMPARE(panel().upload_status_label->toolTip(), reason);
    QCOMPARE(desktop::shown_messages().size(), 1u);
    // The message box shows the same reason as the tooltip, under a fixed caption.
    QCOMPARE(codepage::qstring_from_text(desktop::shown_messages().front().text), reason);
    QCOMPARE(codepage::qstring_from_text(desktop::shown_messages().front().caption), QStringLiteral("上传失败"));
    QVERIFY(panel().verdict_line->isHidden());
    // A certificate failure happens during the handshake, so the server never logs a request.
    if (cause == QStringLiteral("untrusted")) {
        // Refused before any byte of the request went out.
        QVERIFY(upload_requests(logged_before).isEmpty());
        return;
    }
    QStringList routes;
    const QJsonArray sent = upload_requests(logged_before);
    for (const QJsonValue& request : sent) {
        routes << route_of(request);
    }
    // Both routes were reached in order even though the upload then failed.
    QCOMPARE(routes, QStringList({QStringLiteral("file-stat"), QStringLiteral("upload")}));
    if (cause == QStringLiteral("clash")) {
        // The stored file is the earlier one, untouched.
        const QString key = field(sent[1], {"multipart", "fields", "key"}).toString();
        // The key is taken from the logged transfer because the clash covers several seconds.
        const Reply stored = exchange(link_for(key), {});
        QCOMPARE(stored.status, 200L);
        QVERIFY(stored.body == earlier);
    }
}

void UploadPanelTest::program_end_stops_an_upload_quietly()
{
    // The program's end stops every worker while the upload waits: the panel
    // goes back to ready as cancelled, with no failure to report.
    desktop::set_next_chosen_file(write_file(QStringLiteral("song.mp3"), pattern(5000, 7)));
    // A silent upload route never answers, so only the worker stop can end the click.
    QVERIFY(m_standin.set_fault(QStringLiteral("upload"), QStringLiteral("silent")));
    // Ends the upload from outside after 300 ms; the click must then return within 2 s.
    QTimer::singleShot(300, [] { net::stop_all_workers(); });
    QElapsedTimer clock;
    clock.start();

    panel().upload_button->click();

    // Bounds how long the stop took to end the upload.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    verify_ready(QStringLiteral("已取消上传"));
    QVERIFY(desktop::shown_messages().empty());
}

void UploadPanelTest::cancel_stops_the_upload_data()
{
    QTest::addColumn<double>("at"); // the share of the body sent when 取消 is clicked
    QTest::newRow("at 10%") << 0.1;
    QTest::newRow("at 90%") << 0.9;
}

void UploadPanelTest::cancel_stops_the_upload()
{
    QFETCH(double, at);
    // A storage that takes the body slowly: 64 KiB every 20 ms.
    QVERIFY(m_standin.set_fault(QStringLiteral("upload"), QStringLiteral("trickle"), 0.02));
    desktop::set_next_chosen_file(write_file(QStringLiteral("song.mp3"), pattern(8 * 1024 * 1024, 3)));
    QElapsedTimer since_cancel;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        // Polled every 5 ms; the cancel happens once, when the bar reaches the row's share. At 0.1
        // of an 8 MiB body that is after roughly 840 KB.
        if (!since_cancel.isValid() && bar().isVisible() && bar().value() >= at * bar().maximum()) {
            // Checks the transfer is still unfinished, so the cancel really cuts it short.
            QVERIFY(bar().value() < bar().maximum());
            since_cancel.start();
            panel().cancel_button->click();
        }
    });
    watcher.start(5);

    panel().upload_button->click();

    QVERIFY(since_cancel.isValid());
    // Cancel must end the transfer within 500 ms of the click, not wait for the trickle to finish.
    QVERIFY2(since_cancel.elapsed() < 500, qPrintable(QString::number(since_cancel.elapsed())));
    verify_ready(QStringLiteral("已取消上传"));
    QVERIFY(desktop::shown_messages().empty());
    // The storage kept nothing of the body cut short.
    const Reply stored = exchange(QStringLiteral("http://%1/__standin/uploads").arg(m_standin.http_address()), {});
    // An empty JSON object from the server's upload list means nothing was kept.
    QCOMPARE(stored.body, QByteArray("{}"));
}

void UploadPanelTest::waiting_for_the_storage_is_said()
{
    // The whole body goes out at once; the storage answers a second later.
    QVERIFY(m_standin.set_fault(QStringLiteral("upload"), QStringLiteral("slow"), 1.0));
    desktop::set_next_chosen_file(write_file(QStringLiteral("song.mp3"), pattern(100000, 4)));
    QString said_when_all_sent;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        // Keeps overwriting with the bar's text while it is full, so the last value read is what
        // was shown during the wait.
        if (bar().isVisible() && bar().value() == bar().maximum()) {
            said_when_all_sent = bar().text();
        }
    });
    watcher.start(5);

    panel().upload_button->click();

    QCOMPARE(said_when_all_sent, QStringLiteral("已发送完毕，等待存储确认…"));
    QCOMPARE(panel().upload_status_label->text(), QStringLiteral("双击链接复制"));
}

void UploadPanelTest::closing_during_an_upload_cancels_it()
{
    // Without this, closing the only window would quit the test application.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_standin.set_fault(QStringLiteral("upload"), QStringLiteral("trickle"), 0.02));
    desktop::set_next_chosen_file(write_file(QStringLiteral("song.mp3"), pattern(8 * 1024 * 1024, 5)));
    // Answers the close confirmation with yes, so the close goes ahead and cancels the transfer.
    desktop::set_next_answer(desktop::result_yes);
    bool asked = false;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        // `asked` makes the close happen once, as soon as the first bytes are counted.
        if (!asked && bar().isVisible() && bar().value() > 0) {
            asked = true;
            m_window->close();
        }
    });
    watcher.start(5);

    panel().upload_button->click();

    QVERIFY(asked);
    QCOMPARE(desktop::shown_messages().size(), 1u);
    QCOMPARE(codepage::qstring_from_text(desktop::shown_messages().front().text),
             QStringLiteral("还有 1 个传输正在进行，关闭窗口将取消它们。\r\n确定要关闭吗？"));
    verify_ready(QStringLiteral("已取消上传"));
    // The window hides asynchronously after the confirmation, so visibility is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 2000);
    const Reply stored = exchange(QStringLiteral("http://%1/__standin/uploads").arg(m_standin.http_address()), {});
    QCOMPARE(stored.body, QByteArray("{}"));
}

void UploadPanelTest::file_holding_the_boundary_is_not_sent()
{
    // CR LF and the form's boundary line: the storage would end the file
    // there and keep it cut short.
    desktop::set_next_chosen_file(write_file(
        QStringLiteral("song.mp3"), pattern(20000, 8) + "\r\n------moxieboundary1397047764656--" + pattern(20000, 9)));

    panel().upload_button->click();

    // Refused before any request, so `requests()` stays empty, and only the status reports it.
    verify_ready(QStringLiteral("文件中含有上传表单的分隔行，无法完整上传！"));
    QVERIFY(m_standin.requests().isEmpty());
    QVERIFY(desktop::shown_messages().empty());
}

void UploadPanelTest::unreadable_file_is_not_sent()
{
    const QString path = write_file(QStringLiteral("gone.mp3"), pattern(1000, 1));
    desktop::set_next_chosen_file(path);
    // The path was chosen but the file is removed before the click, so reading it fails.
    QVERIFY(QFile::remove(path));

    panel().upload_button->click();

    verify_ready(QStringLiteral("无法读取文件！"));
    QVERIFY(m_standin.requests().isEmpty());
    QVERIFY(desktop::shown_messages().empty());
}

// The dialog itself, without the seam: Qt's widget dialog for one existing
// file, which starts the next time in the folder last chosen from.
void UploadPanelTest::real_file_dialog()
{
    // Turns off the test seam so that `open_file_dialog` shows the real dialog.
    desktop::reset_file_dialogs();
    // The content only needs to exist; the dialog is for existing files.
    const QString path = write_file(QStringLiteral("real.mp3"), "ID3");
    const QStringList filters{QStringLiteral("MP3文件 (*.mp3)"), QStringLiteral("所有文件 (*)")};
    struct Seen {
        bool shown = false;
        bool native = true;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        QStringList filters;
        QString title;
        QString folder;
    };
    // `open_file_dialog` blocks in the dialog's own event loop, so answers come from a timer that
    // polls every 20 ms for the active modal dialog and acts on it once.
    const auto answer = [this](Seen& seen, const QString& choice) {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, timer, [timer, &seen, choice] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            // deleteLater, not delete, because the timer is inside its own timeout signal.
            timer->deleteLater();
            timer->stop();
            // `native` holds whether the dialog may use the platform dialog; the test expects
            // false.
            seen = {true,
                    dialog->testOption(QFileDialog::DontUseNativeDialog) == false,
                    dialog->fileMode(),
                    dialog->nameFilters(),
                    dialog->windowTitle(),
                    dialog->directory().absolutePath()};
            if (choice.isEmpty()) {
                dialog->reject();
            } else {
                // Typed into the file name box, as a user would.
                if (auto* name_box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                    name_box->setText(choice);
                }
                static_cast<QDialog*>(dialog)->accept();
                // If accept did not close the dialog, reject it so the test cannot hang.
                if (dialog->isVisible()) {
                    dialog->reject();
                }
            }
        });
        timer->start(20);
    };

    Seen first;
    answer(first, path);
    const std::optional<QString> chosen = desktop::open_file_dialog(m_window.get(), QStringLiteral("选择"), filters);
    QVERIFY(first.shown);
    QVERIFY(!first.native);
    QCOMPARE(first.mode, QFileDialog::ExistingFile);
    QCOMPARE(first.filters, filters);
    QCOMPARE(first.title, QStringLiteral("选择"));
    QCOMPARE(chosen.value_or(QString()), path);

    Seen second;
    answer(second, QString());
    // A rejected dialog returns an empty optional.
    QVERIFY(!desktop::open_file_dialog(m_window.get(), QStringLiteral("选择"), filters));
    QVERIFY(second.shown);
    // The second dialog opens in the folder of the first choice.
    QCOMPARE(second.folder, QFileInfo(path).absolutePath());
    // With the seam off, nothing is recorded in the list of seam dialogs.
    QVERIFY(desktop::opened_file_dialogs().empty());
}

// Dropped on the window: one local file is uploaded as if chosen; the rest
// is refused with its reason, and nothing is sent.
void UploadPanelTest::drop_data()
{
    QTest::addColumn<QString>("what");
    // An empty refusal means the drop must lead to an upload.
    QTest::addColumn<QString>("refusal"); // empty: uploaded

    QTest::newRow("one file") << "file" << QString();
    QTest::newRow("one file, on the search panel") << "file on search" << QString();
    QTest::newRow("two files") << "two" << QStringLiteral("一次只能拖入一个文件");
    QTest::newRow("a folder") << "folder" << QStringLiteral("不能上传文件夹");
    QTest::newRow("a web address") << "web" << QStringLiteral("只能拖入本机的文件");
    QTest::newRow("while a link is shown") << "after upload" << QStringLiteral("请先点上传歌曲清空链接");
    QTest::newRow("a file of 10 MiB") << "big" << QStringLiteral("规定：10M以下文件！");
}

void UploadPanelTest::drop()
{
    QFETCH(QString, what);
    QFETCH(QString, refusal);
    // Signed in so that the stat request carries its cookie, as in a normal upload.
    upload::sign_in();
    const QString song = write_file(QStringLiteral("dropped.mp3"), pattern(20000, 7));
    QList<QUrl> urls{QUrl::fromLocalFile(song)};
    if (what == QStringLiteral("two")) {
        urls << QUrl::fromLocalFile(write_file(QStringLiteral("other.mp3"), pattern(100, 8)));
    } else if (what == QStringLiteral("folder")) {
        urls = {QUrl::fromLocalFile(m_files.path())};
    } else if (what == QStringLiteral("web")) {
        urls = {QUrl(QStringLiteral("http://%1/97773.mp3").arg(m_standin.http_address()))};
    } else if (what == QStringLiteral("big")) {
        // 10 MiB plus one byte, above the limit that `size_limit` shows to be exclusive.
        urls = {QUrl::fromLocalFile(write_file(QStringLiteral("big.mp3"), QByteArray(10 * 1024 * 1024 + 1, 'b')))};
    } else if (what == QStringLiteral("file on search")) {
        m_window->controls().search_panel_button->click();
    } else if (what == QStringLiteral("after upload")) {
        desktop::set_next_chosen_file(song);
        // Uploads first so a link is shown; a drop must then be refused until the panel is
        // cleared.
        panel().upload_button->click();
        QVERIFY(!panel().link_box->text().isEmpty());
    }
    // Counted after the setup so that the "after upload" case's own upload is excluded.
    const qsizetype sent_before = upload_requests().size();

    QMimeData data;
    data.setUrls(urls);
    const QPoint at(300, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &enter);
    // The enter event must be accepted or the window would never get the drop.
    QVERIFY(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_window.get(), &dropped);

    // Even a drop on the search panel brings the upload panel forward.
    QVERIFY(panel().box->isVisible());
    if (refusal.isEmpty()) {
        // An accepted drop makes the same two requests as a chosen file.
        QCOMPARE(upload_requests().size(), sent_before + 2);
        QVERIFY(panel().link_box->text().startsWith(QStringLiteral("http://")));
        QCOMPARE(panel().upload_status_label->text(), QStringLiteral("双击链接复制"));
    } else {
        QCOMPARE(upload_requests().size(), sent_before);
        QCOMPARE(panel().upload_status_label->text(), refusal);
    }
}

QTEST_MAIN(UploadPanelTest)
#include "tst_upload_panel.moc"
