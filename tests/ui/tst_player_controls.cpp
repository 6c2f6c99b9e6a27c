#include "desktop/media_player.h"
#include "support/standin.h"
#include "ui/handlers.h"

#include <QAudioDevice>
#include <QFile>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>

using namespace sonivane;

class PreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void player_plays_pauses_resumes_and_stops();
    void caption_toggles_when_nothing_can_play();
    void buttons_share_the_player();
    void pause_button_before_anything_opened();
    void open_takes_urls_and_existing_files();
    void problems_are_said_data();
    void problems_are_said();

private:
    QString song(int id) const { return QStringLiteral("http://%1/%2.mp3").arg(m_standin.http_address()).arg(id); }
    // Casts the player's engine to QMediaPlayer and dereferences it, so call it only once an
    // engine exists; pause_button_before_anything_opened checks for nullptr before calling it.
    QMediaPlayer& engine() const { return *qobject_cast<QMediaPlayer*>(m_window->controls().media_player->engine()); }

    test::StandIn m_standin;
    std::unique_ptr<ui::MainWindow> m_window;
};

void PreviewTest::initTestCase()
{
    QString error;
    QVERIFY2(m_standin.start(error), qPrintable(error));
    m_standin.redirect_services();
}

void PreviewTest::init()
{
    // A new window per test keeps captions and player state from one test out of the next.
    m_window = ui::create_main_window();
}

void PreviewTest::cleanup()
{
    // Destroying the window here also drops its player and any playback still running.
    m_window.reset();
}

void PreviewTest::player_plays_pauses_resumes_and_stops()
{
    desktop::MediaPlayer& player = *m_window->controls().media_player;
    QVERIFY(player.open(text_from_bytes(song(97773).toStdString())));
    QVERIFY(player.play(-1));
    QTRY_COMPARE_WITH_TIMEOUT(engine().playbackState(), QMediaPlayer::PlayingState, 10000);
    // A position past 200 ms shows that audio actually advances, not only that the state flipped
    // to playing.
    QTRY_VERIFY_WITH_TIMEOUT(engine().position() > 200, 10000);
    QCOMPARE(engine().error(), QMediaPlayer::NoError);

    QVERIFY(player.pause());
    QTRY_COMPARE_WITH_TIMEOUT(engine().playbackState(), QMediaPlayer::PausedState, 5000);
    const qint64 held = engine().position();
    QTest::qWait(400);
    // Over the 400 ms wait, a paused position may drift by less than 100 ms; more means pause did
    // not hold.
    QVERIFY(qAbs(engine().position() - held) < 100);

    QVERIFY(player.play(-1));
    // Playing again must advance the position by more than 100 ms beyond where pause held it.
    QTRY_VERIFY_WITH_TIMEOUT(engine().position() > held + 100, 5000);

    QVERIFY(player.stop());
    QTRY_COMPARE_WITH_TIMEOUT(engine().playbackState(), QMediaPlayer::StoppedState, 5000);
    // Stop rewinds the position to zero, unlike pause.
    QCOMPARE(engine().position(), qint64(0));
}

void PreviewTest::caption_toggles_when_nothing_can_play()
{
    // With an empty result box there is nothing to play, yet the caption still flips on each
    // click.
    m_window->controls().search.result_box->clear();
    m_window->controls().search.preview_button->click();
    QCOMPARE(m_window->controls().search.preview_button->text(), QStringLiteral("停止"));
    m_window->controls().search.preview_button->click();
    QCOMPARE(m_window->controls().search.preview_button->text(), QStringLiteral("试听"));

    // A no-result message is not a link either; the caption rule does not depend on what the box
    // holds.
    m_window->controls().search.result_box->setText(QStringLiteral("无结果,请检查歌名和歌手。"));
    m_window->controls().search.preview_button->click();
    QCOMPARE(m_window->controls().search.preview_button->text(), QStringLiteral("停止"));
}

void PreviewTest::buttons_share_the_player()
{
    // Two different ids let source() show which panel's link the single engine holds.
    m_window->controls().search.result_box->setText(song(97773));
    m_window->controls().upload.link_box->setText(song(10234));

    m_window->controls().search.preview_button->click();
    QCOMPARE(m_window->controls().search.preview_button->text(), QStringLiteral("停止"));
    QCOMPARE(engine().source().toString(), song(97773));
    QTRY_COMPARE_WITH_TIMEOUT(engine().playbackState(), QMediaPlayer::PlayingState, 10000);

    // The upload panel's button takes the player over.
    m_window->controls().upload.upload_preview_button->click();
    QCOMPARE(m_window->controls().upload.upload_preview_button->text(), QStringLiteral("停止"));
    QCOMPARE(engine().source().toString(), song(10234));
    QTRY_COMPARE_WITH_TIMEOUT(engine().playbackState(), QMediaPlayer::PlayingState, 10000);

    // The search panel's button, still on 停止, stops whatever plays.
    m_window->controls().search.preview_button->click();
    QCOMPARE(m_window->controls().search.preview_button->text(), QStringLiteral("试听"));
    QTRY_COMPARE_WITH_TIMEOUT(engine().playbackState(), QMediaPlayer::StoppedState, 5000);
    // Only the clicked button's caption changes; the upload button keeps 停止 though its playback
    // stopped.
    QCOMPARE(m_window->controls().upload.upload_preview_button->text(), QStringLiteral("停止"));

    // The next 试听 opens the box's current link again.
    m_window->controls().search.result_box->setText(song(41999));
    m_window->controls().search.preview_button->click();
    QCOMPARE(engine().source().toString(), song(41999));
}

void PreviewTest::pause_button_before_anything_opened()
{
    m_window->controls().list.pause_button->click();
    QCOMPARE(m_window->controls().list.pause_button->text(), QStringLiteral("播放"));
    m_window->controls().list.pause_button->click();
    QCOMPARE(m_window->controls().list.pause_button->text(), QStringLiteral("暂停"));
    // engine() would dereference null if no engine was made yet, so the null check comes first and
    // short-circuits.
    QVERIFY(m_window->controls().media_player->engine() == nullptr ||
            engine().playbackState() == QMediaPlayer::StoppedState);
}

void PreviewTest::open_takes_urls_and_existing_files()
{
    desktop::MediaPlayer& player = *m_window->controls().media_player;
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("song.mp3"));
    QFile file(path);
    // An empty file is enough, because open is expected to accept any existing path whatever it
    // holds.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QVERIFY(player.open(text_from_bytes(path.toStdString())));
    // A local path becomes a file URL as the engine's source.
    QCOMPARE(engine().source(), QUrl::fromLocalFile(path));
    QVERIFY(!player.open(text_from_bytes(directory.filePath(QStringLiteral("missing.mp3")).toStdString())));
    QVERIFY(!player.open(Text()));
    // A failed open of empty text leaves no source, so the play below has nothing to play and
    // fails.
    QVERIFY(engine().source().isEmpty());
    QVERIFY(!player.play(-1));
    QVERIFY(player.open(text_from_bytes(song(97773).toStdString())));
    QCOMPARE(engine().source().toString(), song(97773));
}

void PreviewTest::problems_are_said_data()
{
    QTest::addColumn<QString>("path"); // on the stand-in, or empty for an empty link box
    QTest::addColumn<QString>("line"); // the player's line once it tried

    const QString silent = QStringLiteral("听不到声音：没有可用的音频输出设备");
    // With no audio output device, even a playable song ends with the silent line, so the expected
    // line depends on the machine running the test.
    const bool hearable = !QMediaDevices::audioOutputs().isEmpty();
    QTest::newRow("a song") << "/97773.mp3" << (hearable ? QString() : silent);
    QTest::newRow("an error status") << "/no/such.mp3"
                                     << "无法播放：链接打不开，或不是音频";
    QTest::newRow("a page, not audio") << "/page.mp3"
                                       << "无法播放：链接打不开，或不是音频";
    QTest::newRow("an empty link box") << ""
                                       << "无法播放：链接无效";
}

void PreviewTest::problems_are_said()
{
    QFETCH(QString, path);
    QFETCH(QString, line);
    // Makes /page.mp3 answer 200 with an HTML page of about 4 KB, which gives the player a
    // reachable link that is not audio.
    QVERIFY(m_standin.script(QStringLiteral("/page.mp3"), 200, {{"Content-Type", "text/html"}},
                             "<html><body>" + QByteArray(4000, 'x') + "</body></html>"));
    ui::SearchPanel& search = m_window->controls().search;
    QLabel& said = *m_window->controls().player_problem_label;
    // QWidget::isVisible is false for a label whose window is hidden, so the window is shown to
    // keep the visibility checks meaningful.
    m_window->show();
    search.result_box->setText(path.isEmpty() ? QString()
                                              : QStringLiteral("http://%1%2").arg(m_standin.http_address(), path));

    search.preview_button->click();

    // The captions follow their own rule, whatever the player says.
    QCOMPARE(search.preview_button->text(), QStringLiteral("停止"));
    if (line.isEmpty()) {
        // With no line expected, the label must stay hidden for a full 1.5 s after the click.
        QTest::qWait(1500);
        QVERIFY(said.isHidden());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(said.text(), line, 10000);
        QVERIFY(said.isVisible());
        // The label's accessible name carries the same line as its text.
        QCOMPARE(said.accessibleName(), line);
    }
    // A new link starts without the old line.
    search.preview_button->click();
    search.result_box->setText(QStringLiteral("http://%1/97773.mp3").arg(m_standin.http_address()));
    // Opening the new link directly must clear the previous line, even though the button was
    // clicked only to stop.
    m_window->controls().media_player->open(text_from_bytes(search.result_box->text().toStdString()));
    QVERIFY(said.isHidden());
}

QTEST_MAIN(PreviewTest)
#include "tst_player_controls.moc"
