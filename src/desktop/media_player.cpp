#include "desktop/media_player.h"

#include "desktop/module_loader.h"
#include "desktop/player_engine.h"
#include "text/codepage.h"

#include <QFileInfo>
#include <QUrl>

namespace sonivane::desktop {

MediaPlayer::MediaPlayer(QObject* parent) : QObject(parent) {}

MediaPlayer::~MediaPlayer() = default;

QObject* MediaPlayer::engine() const
{
    return m_player ? m_player->media_object() : nullptr;
}

PlayerEngine* MediaPlayer::player()
{
    if (!m_player) {
        static const auto create = reinterpret_cast<CreatePlayerEngine>(module_entry_point(
            QStringLiteral("sonivane_player"), QStringLiteral(SONIVANE_PLAYER_MODULE), create_player_engine_symbol));
        if (create != nullptr) {
            m_player.reset(create());
        }
    }
    return m_player.get();
}

bool MediaPlayer::open(const Text& address)
{
    PlayerEngine* engine = player();
    m_opened = false;
    if (engine == nullptr) {
        return false;
    }
    engine->stop();
    engine->set_source(QUrl());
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
    m_player->set_position(0);
    return true;
}

} // namespace sonivane::desktop
