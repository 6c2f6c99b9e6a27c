/*
 * Plays addresses through an engine loaded from a separate module the first time it is needed, and
 * reports what stops playback through problem_changed(). open() must come first: it sets m_opened
 * only for a usable URL from player_url(), and play(), pause() and stop() return false until then.
 * m_failed, set by the engine's failure handler and cleared by each successful open(), decides
 * whether play() may blame a missing audio device.
 */
#include "desktop/media_player.h"

#include "desktop/module_loader.h"
#include "desktop/player_engine.h"
#include "text/codepage.h"
#include "text/percent_encode.h"

#include <QFileInfo>
#include <QUrl>

namespace sonivane::desktop {

namespace {

// Any failure without its own wording, cannot_open included, gets the general line after the
// switch.
QString reason_of(PlayerFailure failure)
{
    switch (failure) {
    case PlayerFailure::not_audio:
        return QStringLiteral("这不是能播放的音频");
    case PlayerFailure::network:
        return QStringLiteral("网络出错");
    case PlayerFailure::access_denied:
        return QStringLiteral("没有权限打开它");
    case PlayerFailure::cannot_open:
        break;
    }
    return QStringLiteral("链接打不开，或不是音频");
}

} // namespace

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

MediaPlayer::~MediaPlayer() = default;

QObject* MediaPlayer::engine() const
{
    return m_player ? m_player->media_object() : nullptr;
}

PlayerEngine* MediaPlayer::player()
{
    if (!m_player) {
        // Function-local static: the module is resolved once per process, and a null result stays
        // null for every later call.
        static const auto create = reinterpret_cast<CreatePlayerEngine>(module_entry_point(
            QStringLiteral("sonivane_player"), QStringLiteral(SONIVANE_PLAYER_MODULE), create_player_engine_symbol));
        if (create != nullptr) {
            m_player.reset(create());
            // Marks what is open as failed before saying why, so a later play() stays silent about
            // audio devices.
            m_player->set_failure_handler([this](PlayerFailure failure) {
                m_failed = true;
                Q_EMIT problem_changed(QStringLiteral("无法播放：") + reason_of(failure));
            });
        }
    }
    return m_player.get();
}

QUrl player_url(const Text& address)
{
    const QString where = codepage::qstring_from_text(address);
    if (where.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
        where.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        // Strict decoding of the wire form: a link Qt rejects yields an invalid URL, which open()
        // reports as invalid.
        return QUrl::fromEncoded(QByteArray::fromStdString(text::link_wire_form(address)), QUrl::StrictMode);
    }
    if (!where.isEmpty() && QFileInfo(where).isFile()) {
        return QUrl::fromLocalFile(QFileInfo(where).absoluteFilePath());
    }
    return {};
}

bool MediaPlayer::open(const Text& address)
{
    PlayerEngine* engine = player();
    m_opened = false;
    if (engine == nullptr) {
        Q_EMIT problem_changed(QStringLiteral("无法播放：播放组件无法加载"));
        return false;
    }
    // The old source is cleared before the address is checked, so a rejected address leaves
    // nothing playing.
    engine->stop();
    engine->set_source(QUrl());
    const QUrl url = player_url(address);
    if (!url.isValid() || url.isEmpty()) {
        Q_EMIT problem_changed(QStringLiteral("无法播放：链接无效"));
        return false;
    }
    m_failed = false;
    Q_EMIT problem_changed(QString());
    engine->set_source(url);
    m_opened = true;
    return true;
}

bool MediaPlayer::play(int position)
{
    m_paused = false;
    if (!m_opened) {
        return false;
    }
    if (position != -1) {
        m_player->set_position(position);
    }
    // A link that cannot play says so rather than that nothing can be heard.
    if (!m_failed && !m_player->has_audio_output()) {
        Q_EMIT problem_changed(QStringLiteral("听不到声音：没有可用的音频输出设备"));
    }
    m_player->play();
    return true;
}

bool MediaPlayer::pause()
{
    const bool was_paused = m_paused;
    m_paused = !m_paused;
    if (!m_opened) {
        return false;
    }
    if (was_paused) {
        m_player->play();
    } else {
        m_player->pause();
    }
    return true;
}

bool MediaPlayer::stop()
{
    if (!m_opened) {
        return false;
    }
    m_player->stop();
    // Rewinds so that a later play() with no position starts at the beginning.
    m_player->set_position(0);
    return true;
}

} // namespace sonivane::desktop
