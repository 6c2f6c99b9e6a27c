// The playback engine module: Qt Multimedia behind the PlayerEngine boundary.
#include "desktop/player_engine.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace sonivane::desktop {

namespace {

class MultimediaEngine final : public PlayerEngine {
public:
    MultimediaEngine()
    {
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, [this](QMediaPlayer::Error error) {
            if (m_on_failure && error != QMediaPlayer::NoError) {
                m_on_failure(failure_of(error));
            }
        });
    }
    ~MultimediaEngine() override { m_player.stop(); }

    void set_failure_handler(std::function<void(PlayerFailure)> handler) override { m_on_failure = std::move(handler); }
    bool has_audio_output() const override { return !QMediaDevices::audioOutputs().isEmpty(); }

    void set_source(const QUrl& url) override { m_player.setSource(url); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void stop() override { m_player.stop(); }
    void set_position(qint64 milliseconds) override { m_player.setPosition(milliseconds); }
    QObject* media_object() override { return &m_player; }

private:
    // The engine tells a stream of no known type from one it cannot reach
    // only by its words, so both are "cannot open".
    static PlayerFailure failure_of(QMediaPlayer::Error error)
    {
        switch (error) {
        case QMediaPlayer::FormatError:
            return PlayerFailure::not_audio;
        case QMediaPlayer::NetworkError:
            return PlayerFailure::network;
        case QMediaPlayer::AccessDeniedError:
            return PlayerFailure::access_denied;
        default:
            return PlayerFailure::cannot_open;
        }
    }

    std::function<void(PlayerFailure)> m_on_failure;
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
