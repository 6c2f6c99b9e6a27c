#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

// The boundary between the program's player and the playback engine, which
// lives in a module of its own (sonivane_player) loaded the first time
// something is opened: Qt Multimedia and the sound libraries under it are
// large, and start-up does not pay for them. Plain C++ and Qt types only.
namespace sonivane::desktop {

// Why the engine cannot play what it was given.
enum class PlayerFailure { cannot_open, not_audio, network, access_denied };

class PlayerEngine {
public:
    virtual ~PlayerEngine() = default;
    // Called on the window thread when playing failed.
    virtual void set_failure_handler(std::function<void(PlayerFailure)> handler) = 0;
    // Whether there is a device to hear the sound on (without one the
    // engine plays into silence).
    virtual bool has_audio_output() const = 0;
    virtual void set_source(const QUrl& url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void set_position(qint64 milliseconds) = 0;
    // The engine's QMediaPlayer, for tests and diagnostics.
    virtual QObject* media_object() = 0;
};

// The module's one entry point; the caller owns what it returns.
using CreatePlayerEngine = PlayerEngine* (*)();
inline constexpr const char* create_player_engine_symbol = "sonivane_create_player_engine";

} // namespace sonivane::desktop
