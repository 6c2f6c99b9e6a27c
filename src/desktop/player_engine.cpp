// The playback engine module: Qt Multimedia behind the PlayerEngine boundary.
#include "desktop/player_engine.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace sonivane::desktop {

namespace {

class MultimediaEngine final : public PlayerEngine {
public:
    MultimediaEngine() { m_player.setAudioOutput(&m_output); }
    ~MultimediaEngine() override { m_player.stop(); }

    void set_source(const QUrl& url) override { m_player.setSource(url); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    void set_position(qint64 milliseconds) override { m_player.setPosition(milliseconds); }
    QObject* media_object() override { return &m_player; }

private:
    QAudioOutput m_output;
    QMediaPlayer m_player;
};

} // namespace

} // namespace sonivane::desktop

extern "C" Q_DECL_EXPORT sonivane::desktop::PlayerEngine* sonivane_create_player_engine()
{
    // Debian's FFmpeg backend crashes where there is no sound device;
    // GStreamer falls back to a silent sink.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    }
    return new sonivane::desktop::MultimediaEngine();
}
