/*
 * Wraps one QMediaPlayer, made on first use with an audio output attached, and keeps two flags
 * beside it: whether a source is opened and whether the caller last paused. open() must succeed
 * before play(), pause() and stop() reach the player; until then they return false. play() clears
 * the pause flag, so pause() always starts a new pause/resume pair after it.
 */
#include "platform/media_player.h"

#include "text/codepage.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace sonivane::platform {

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

MediaPlayer::~MediaPlayer()
{
    if (m_player) {
        m_player->stop();
    }
}

QMediaPlayer& MediaPlayer::player()
{
    if (!m_player) {
        // Debian's FFmpeg backend crashes where there is no sound device;
        // GStreamer falls back to a silent sink.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
        }
        // The player and its output are held together and live until this object goes; the
        // destructor stops playback first.
        m_player = std::make_unique<QMediaPlayer>();
        m_output = std::make_unique<QAudioOutput>();
        m_player->setAudioOutput(m_output.get());
    }
    return *m_player;
}

bool MediaPlayer::open(const Text& address)
{
    QMediaPlayer& engine = player();
    // Stopping and clearing the source first means a failed open leaves nothing playing and
    // m_opened false.
    engine.stop();
    engine.setSource(QUrl());
    m_opened = false;
    const QString where = codepage::qstring_from_text(address);
    QUrl url;
    if (where.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        where.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        // The link goes out as written; only what a URL cannot hold is escaped.
        url = QUrl(where, QUrl::TolerantMode);
    } else if (!where.isEmpty() && QFileInfo(where).isFile()) {
        url = QUrl::fromLocalFile(QFileInfo(where).absoluteFilePath());
    }
    if (!url.isValid() || url.isEmpty()) {
        return false;
    }
    engine.setSource(url);
    m_opened = true;
    return true;
}

bool MediaPlayer::play(int position)
{
    m_paused = false;
    if (!m_opened) {
        return false;
    }
    QMediaPlayer& engine = player();
    // -1 resumes at the current position; any other value is a position in milliseconds.
    if (position != -1) {
        engine.setPosition(position);
    }
    engine.play();
    return true;
}

bool MediaPlayer::pause()
{
    // The flag flips even when nothing is opened; with a source, the first call pauses and the
    // next resumes.
    const bool was_paused = m_paused;
    m_paused = !m_paused;
    if (!m_opened) {
        return false;
    }
    if (was_paused) {
        player().play();
    } else {
        player().pause();
    }
    return true;
}

bool MediaPlayer::stop()
{
    if (!m_opened) {
        return false;
    }
    QMediaPlayer& engine = player();
    engine.stop();
    // Rewinding here makes a later play(-1) start from the beginning.
    engine.setPosition(0);
    return true;
}

} // namespace sonivane::platform
