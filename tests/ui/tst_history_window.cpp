// The history as the window keeps it: what each job records, the upload
// that is not sent twice, the remembered download folder, the history
// window, and a history that cannot be kept.
#include "desktop/clipboard.h"
#include "desktop/file_dialog.h"
#include "desktop/message_box.h"
#include "desktop/save_dialog.h"
#include "history/history_store.h"
#include "support/standin.h"
#include "ui/handlers.h"
#include "ui/history_window.h"
#include "ui/panels/history_log.h"
#include "ui/panels/song_download.h"
#include "upload/portal_sign_in.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace sonivane;

namespace {

// Builds an entry with only kind, title and link set, and the tests fill in the other fields as
// they need them.
history::Entry entry_of(history::Kind kind, const QString& title, const QString& link)
{
    history::Entry entry;
    entry.kind = kind;
    entry.title = title;
    entry.link = link;
    return entry;
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void found_link_is_recorded_with_its_verdict();
    void upload_is_recorded_and_never_sent_twice();
    void failed_upload_is_recorded_as_failed();
    void download_is_recorded_and_its_folder_remembered();
    void window_filters_sorts_copies_and_removes();
    void clear_asks_first();
    void history_that_cannot_be_kept_is_said_once();

private:
    ui::WindowControls& c() { return m_window->controls(); }
    ui::HistoryLog& log() { return ui::history_of(*m_window); }
    history::Store& store() { return *log().store(); }
    // Every entry the store holds, up to 1000, with the newest at front(), which the download test
    // relies on.
    std::vector<history::Entry> all() { return store().entries({}, 0, 1000); }
    QString write_file(const QString& name, const QByteArray& content) const
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // An empty path means the file could not be written in full, and callers check for it.
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() ? path : QString();
    }
    qsizetype upload_requests() const
    {
        return m_standin.requests_to(QStringLiteral("upload")) + m_standin.requests_to(QStringLiteral("file-stat"));
    }
    void upload(const QString& path)
    {
        // The next file chosen is set first, so the click uploads that path.
        desktop::set_next_chosen_file(path);
        c().upload.upload_button->click();
    }
    // Takes the link (a double click), which frees the button to clear the panel.
    void clear_upload_panel()
    {
        QTest::mouseDClick(c().upload.link_box, Qt::LeftButton);
        c().upload.upload_button->click();
    }
    ui::HistoryWindow& open_history()
    {
        // Ctrl+H on the main window opens the history window. findChild is dereferenced without a
        // check, so the window must exist once the key is handled.
        QTest::keyClick(m_window.get(), Qt::Key_H, Qt::ControlModifier);
        return *m_window->findChild<ui::HistoryWindow*>();
    }

    test::StandIn m_standin;
    QTemporaryDir m_dir;
    std::unique_ptr<ui::MainWindow> m_window;
};

void HistoryWindowTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
    QVERIFY(m_dir.isValid());
}

void HistoryWindowTest::init()
{
    // Each test starts with an empty request log, no faults and no history file, so counts and
    // entries from one test never reach the next.
    QVERIFY(m_standin.reset());
    QFile::remove(m_dir.filePath(QStringLiteral("history.sqlite")));
    // Message boxes are switched to scripted answers before the window is made, and cleanup
    // switches them back.
    desktop::script_message_boxes(true);
    m_window = ui::create_main_window();
    // The history store lives in the test folder and is attached before the window is shown.
    log().attach(history::Store::open(m_dir.filePath(QStringLiteral("history.sqlite"))));
    QVERIFY(log().store() != nullptr);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void HistoryWindowTest::cleanup()
{
    // The window is destroyed before the scripted message boxes and dialogs are reset.
    m_window.reset();
    desktop::reset_message_boxes();
    desktop::reset_file_dialogs();
    desktop::reset_save_dialogs();
}

void HistoryWindowTest::found_link_is_recorded_with_its_verdict()
{
    c().search.song_name_box->setText(QStringLiteral("晴天"));
    c().search.singer_box->setText(QStringLiteral("乐队"));
    // The search is finished when click returns, so the link and the entry are checked at once.
    c().search.search_button->click();
    QVERIFY(!c().search.result_box->text().isEmpty());
    QCOMPARE(all().size(), std::size_t(1));
    const history::Entry found = all().front();
    QCOMPARE(found.kind, history::Kind::search);
    QCOMPARE(found.title, QStringLiteral("晴天"));
    QCOMPARE(found.singer, QStringLiteral("乐队"));
    QCOMPARE(found.link, c().search.result_box->text());
    // The verdict comes later, and goes to that entry.
    QTRY_VERIFY_WITH_TIMEOUT(c().search.verdict_line->text().startsWith(QStringLiteral("✓")), 6000);
    // The stored verdict must match the line's text exactly.
    QCOMPARE(store().entry(found.id)->verdict, c().search.verdict_line->text());

    // A search that finds nothing records nothing.
    desktop::set_next_answer(desktop::result_no);
    // With no as the next scripted answer, the count must still be one afterwards.
    c().search.song_name_box->setText(QStringLiteral("没有这首歌"));
    c().search.search_button->click();
    QCOMPARE(all().size(), std::size_t(1));
}

void HistoryWindowTest::upload_is_recorded_and_never_sent_twice()
{
    // The upload panel is opened and the portal signed in before any upload.
    c().upload_panel_button->click();
    upload::sign_in();
    const QByteArray song = QByteArray("ID3 not needed, any bytes will do ") + QByteArray(30000, 'x');
    // A name with a blank and non-ASCII characters, kept whole as the entry's title.
    const QString path = write_file(QStringLiteral("海边 的风.mp3"), song);
    QVERIFY(!path.isEmpty());
    upload(path);
    const QString link = c().upload.link_box->text();
    QVERIFY(!link.isEmpty());
    QCOMPARE(all().size(), std::size_t(1));
    const history::Entry uploaded = all().front();
    QCOMPARE(uploaded.kind, history::Kind::upload);
    QCOMPARE(uploaded.title, QStringLiteral("海边 的风.mp3"));
    QCOMPARE(uploaded.size, song.size());
    // The entry stores the size and the SHA-256 of the bytes sent, as lower-case hex.
    QCOMPARE(uploaded.sha256, QString::fromLatin1(QCryptographicHash::hash(song, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(uploaded.link, link);
    // The link ends with the entry's key, with or without .mp3.
    QVERIFY(link.endsWith(uploaded.key + QStringLiteral(".mp3")) || link.endsWith(uploaded.key));
    QVERIFY(uploaded.ok);
    QCOMPARE(uploaded.verdict, c().upload.verdict_line->text());
    QVERIFY(c().upload.earlier_line->isHidden());
    clear_upload_panel();

    // The same bytes again, under another name: the link shows at once,
    // and the upload endpoint hears nothing.
    const QString again = write_file(QStringLiteral("copy.mp3"), song);
    // The count before the second upload, to prove that it adds nothing.
    const qsizetype sent_before = upload_requests();
    upload(again);
    QCOMPARE(upload_requests(), sent_before);
    QCOMPARE(c().upload.link_box->text(), link);
    QVERIFY(c().upload.link_box->isVisible());
    // The panel shows the earlier link as if it had just been uploaded, the button stays disabled
    // until the panel is cleared, and nothing new is recorded.
    QVERIFY(!c().upload.upload_button->isEnabled());
    QVERIFY(c().upload.earlier_line->isVisible());
    QVERIFY2(c().upload.earlier_line->text().startsWith(QStringLiteral("这个文件已于")),
             qPrintable(c().upload.earlier_line->text()));
    QCOMPARE(c().upload.upload_status_label->text(), QStringLiteral("双击链接复制"));
    QCOMPARE(all().size(), std::size_t(1));
    clear_upload_panel();
    QVERIFY(c().upload.earlier_line->isHidden());

    // Once the storage serves something else under that key, the file is
    // uploaded again (a second later: a new key).
    QVERIFY(m_standin.serve_other(uploaded.key.toLatin1()));
    QTest::qWait(1100);
    upload(again);
    // Two more requests than before, as for any fresh upload, and a second entry.
    QCOMPARE(upload_requests(), sent_before + 2);
    QVERIFY(!c().upload.link_box->text().isEmpty());
    QVERIFY(c().upload.link_box->text() != link);
    QCOMPARE(c().upload.earlier_line->text(), QStringLiteral("以前上传的链接已失效，重新上传"));
    QCOMPARE(all().size(), std::size_t(2));
}

void HistoryWindowTest::failed_upload_is_recorded_as_failed()
{
    upload::sign_in();
    // Every upload request now gets status 500.
    QVERIFY(m_standin.set_fault(QStringLiteral("upload"), QStringLiteral("status"), 0, 500));
    const QString path = write_file(QStringLiteral("refused.mp3"), QByteArray(5000, 'y'));
    upload(path);
    QCOMPARE(c().upload.upload_status_label->text(), QStringLiteral("上传失败,请重试！"));
    QCOMPARE(all().size(), std::size_t(1));
    const history::Entry failed = all().front();
    QCOMPARE(failed.kind, history::Kind::upload);
    QVERIFY(!failed.ok);
    QVERIFY(failed.link.isEmpty());
    // The reason for the failure goes into outcome.
    QVERIFY(!failed.outcome.isEmpty());
    // A failed upload is no earlier upload: the same file is sent again.
    QVERIFY(m_standin.set_fault(QStringLiteral("upload"), QStringLiteral("none")));
    const qsizetype sent_before = upload_requests();
    // Waits past a second before sending again, as the test above does.
    QTest::qWait(1100);
    upload(path);
    QCOMPARE(upload_requests(), sent_before + 2);
    QVERIFY(!c().upload.link_box->text().isEmpty());
}

void HistoryWindowTest::download_is_recorded_and_its_folder_remembered()
{
    QTemporaryDir folder;
    const QString link = QStringLiteral("http://%1/blob/300000.mp3").arg(m_standin.http_address());
    // The link is put on the label directly instead of being picked from a list.
    c().list.picked_link_label->setText(link);
    auto& downloads = *m_window->findChild<ui::SongDownloads*>();
    // The spy is made before the click so that a fast finish is not missed.
    QSignalSpy ended(&downloads, &ui::SongDownloads::finished);
    const QString target = folder.filePath(QStringLiteral("song.mp3"));
    desktop::set_next_save_path(target);
    c().list.download_button->click();
    // Allows up to 20 s for the download to end.
    QVERIFY(ended.wait(20000));
    const history::Entry saved = all().front();
    QCOMPARE(saved.kind, history::Kind::download);
    QCOMPARE(saved.link, link);
    // The entry keeps the absolute path and, as its title, the file name alone.
    QCOMPARE(saved.path, QFileInfo(target).absoluteFilePath());
    QCOMPARE(saved.title, QStringLiteral("song.mp3"));
    QCOMPARE(saved.size, qint64(300000));
    QVERIFY(saved.ok);

    // The next save dialog opens where the last song went, also after a
    // restart.
    m_window.reset();
    m_window = ui::create_main_window();
    log().attach(history::Store::open(m_dir.filePath(QStringLiteral("history.sqlite"))));
    c().list.picked_link_label->setText(link);
    // No save path this time, so only the folder offered to the dialog is checked.
    desktop::set_next_save_path(std::nullopt);
    c().list.download_button->click();
    QCOMPARE(desktop::offered_save_folders().back(), QFileInfo(target).absolutePath());

    // A failed download is recorded with its reason.
    auto& again = *m_window->findChild<ui::SongDownloads*>();
    QSignalSpy failed(&again, &ui::SongDownloads::finished);
    c().list.picked_link_label->setText(QStringLiteral("http://%1/nothing/here.mp3").arg(m_standin.http_address()));
    desktop::set_next_save_path(folder.filePath(QStringLiteral("gone.mp3")));
    c().list.download_button->click();
    QVERIFY(failed.wait(20000));
    const history::Entry gone = all().front();
    QCOMPARE(gone.kind, history::Kind::download);
    QVERIFY(!gone.ok);
    QVERIFY2(gone.outcome.contains(QStringLiteral("404")), qPrintable(gone.outcome));
}

void HistoryWindowTest::window_filters_sorts_copies_and_removes()
{
    // Three entries of different kinds with times 1000, 2000 and 3000, written to the store
    // directly.
    history::Entry search =
        entry_of(history::Kind::search, QStringLiteral("Night Drive"), QStringLiteral("http://h/1.mp3"));
    search.singer = QStringLiteral("The Lanterns");
    search.time = 1000;
    history::Entry pick = entry_of(history::Kind::pick, QStringLiteral("远方的信"), QStringLiteral("http://h/2.mp3"));
    pick.number = QStringLiteral("4827150");
    pick.time = 2000;
    history::Entry upload = entry_of(history::Kind::upload, QStringLiteral("a.mp3"), QStringLiteral("http://h/3.mp3"));
    upload.time = 3000;
    for (const history::Entry& entry : {search, pick, upload}) {
        // add must return a non-zero id for each entry.
        QVERIFY(store().add(entry) != 0);
    }
    // The store was written directly rather than through the log, and notify_changed is called
    // before the window opens.
    log().notify_changed();

    ui::HistoryWindow& window = open_history();
    QVERIFY(window.isVisible());
    // The filter box has focus as soon as the window opens.
    QCOMPARE(window.focusWidget(), &window.filter_box());
    QTableView& table = window.table();
    QCOMPARE(window.model().rowCount(), 3);
    // Newest first.
    QCOMPARE(window.model().entry(0).title, QStringLiteral("a.mp3"));

    const struct {
        QString typed;
        QStringList titles;
    } filters[] = {
        {QStringLiteral("lanterns"), {QStringLiteral("Night Drive")}},
        {QStringLiteral("4827"), {QStringLiteral("远方的信")}},
        {QStringLiteral("h/3"), {QStringLiteral("a.mp3")}},
        {QStringLiteral("zzz"), {}},
        {QString(), {QStringLiteral("a.mp3"), QStringLiteral("远方的信"), QStringLiteral("Night Drive")}},
    };
    // Each filter replaces the text typed before it. lanterns matches the singer in any case, 4827
    // matches part of the number, h/3 matches the link, and empty text shows all rows newest
    // first.
    for (const auto& filter : filters) {
        window.filter_box().clear();
        QTest::keyClicks(&window.filter_box(), filter.typed);
        QStringList titles;
        for (int row = 0; row < window.model().rowCount(); ++row) {
            titles << window.model().entry(row).title;
        }
        QCOMPARE(titles, filter.titles);
    }

    // Sorted by title, A to Z (ignoring case), then Z to A.
    table.horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    QCOMPARE(window.model().entry(0).title, QStringLiteral("a.mp3"));
    QCOMPARE(window.model().entry(1).title, QStringLiteral("Night Drive"));
    table.horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
    // The non-ASCII title sorts after both Latin ones, so it leads when the order is descending.
    QCOMPARE(window.model().entry(0).title, QStringLiteral("远方的信"));
    QCOMPARE(window.model().entry(2).title, QStringLiteral("a.mp3"));

    // Keyboard alone: into the table, Ctrl+C copies, Delete removes.
    QTest::keyClick(&window.filter_box(), Qt::Key_Return);
    QCOMPARE(window.focusWidget(), &table);
    // Row 2 in descending title order is a.mp3, whose link the copy must give.
    table.selectRow(2);
    QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://h/3.mp3"));
    // Delete removes the row from both the model and the store.
    QTest::keyClick(&table, Qt::Key_Delete);
    QCOMPARE(window.model().rowCount(), 2);
    QCOMPARE(all().size(), std::size_t(2));
    // A double click copies too.
    table.selectRow(0);
    // The cell of column 2 in row 0: a click and then a double click on its centre copy that row's
    // link.
    const QRect cell = table.visualRect(window.model().index(0, 2));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(QGuiApplication::clipboard()->text(), window.model().entry(0).link);

    // What is recorded while the window is open shows at once.
    log().record(entry_of(history::Kind::search, QStringLiteral("新的"), QStringLiteral("http://h/4.mp3")));
    // Two rows were left after the delete, so the new entry makes three.
    QCOMPARE(window.model().rowCount(), 3);
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void HistoryWindowTest::clear_asks_first()
{
    // The entry is added to the store without notify_changed, and opening the window still shows
    // it.
    QVERIFY(store().add(entry_of(history::Kind::search, QStringLiteral("x"), QStringLiteral("http://h/x.mp3"))) != 0);
    ui::HistoryWindow& window = open_history();
    // The clear button is found by its object name.
    auto* clear = window.findChild<QPushButton*>(QStringLiteral("历史清空"));
    QVERIFY(clear != nullptr);
    desktop::set_next_answer(desktop::result_no);
    clear->click();
    // Answering no leaves the row, and yes then empties both the model and the store.
    QCOMPARE(window.model().rowCount(), 1);
    desktop::set_next_answer(desktop::result_yes);
    clear->click();
    QCOMPARE(window.model().rowCount(), 0);
    QCOMPARE(all().size(), std::size_t(0));
}

void HistoryWindowTest::history_that_cannot_be_kept_is_said_once()
{
    // A store under a regular file cannot be made, even by root.
    const QString blocker = write_file(QStringLiteral("not-a-folder"), "x");
    m_window.reset();
    m_window = ui::create_main_window();
    // The window is shown before the store is attached, so the notice's isVisible can be checked
    // right after.
    m_window->show();
    log().attach(history::Store::open(blocker + QStringLiteral("/history.sqlite")));
    // Store::open failed, so the log holds no store.
    QVERIFY(log().store() == nullptr);
    QVERIFY(c().history_notice->isVisible());
    QVERIFY(!c().history_notice->text().isEmpty());

    // Every job still works.
    c().search.song_name_box->setText(QStringLiteral("晴天"));
    c().search.singer_box->setText(QStringLiteral("乐队"));
    c().search.search_button->click();
    // The search still gives a link, with no history to record it in.
    QVERIFY(c().search.result_box->text().startsWith(QStringLiteral("http://")));

    // The history window says there is none, and the notice has been read.
    c().history_button->click();
    auto* window = m_window->findChild<ui::HistoryWindow*>();
    QVERIFY(window->isVisible());
    QCOMPARE(window->model().rowCount(), 0);
    QCOMPARE(window->status_line().text(), QStringLiteral("本次运行没有历史记录"));
    // Opening the history window hides the notice.
    QVERIFY(c().history_notice->isHidden());
}

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(HistoryWindowTest)
#include "tst_history_window.moc"
