#pragma once

#include "text/text.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace sonivane::desktop {

class PlayerEngine;

// What the player is given for `address`: an HTTP or HTTPS link sent as
// every other use of it sends it (text::link_wire_form), an existing file
// as a file URL, anything else as an empty (invalid) URL.
QUrl player_url(const Text& address);

// The program's one player: plays an MP3 by HTTP URL or local path. Work
// happens in the background; every operation returns at once. The
// playback engine is loaded and made on first use, so start-up does not
// pay for it; where it cannot be loaded, every operation returns false.
// What keeps the user from hearing it is said through problem_changed().
class MediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit MediaPlayer(QObject* parent = nullptr);
    ~MediaPlayer() override;

    // Closes what was open and opens `address`; true when it names an HTTP
    // or HTTPS URL or an existing file. Nothing plays until play().
    bool open(const Text& address);

    // Starts or resumes playback, from `position` milliseconds unless it is
    // -1 (the current position); clears the paused flag.
    bool play(int position = -1);

    // Pauses when the paused flag is clear, resumes when it is set; then
    // flips the flag.
    bool pause();

    // Stops and rewinds; the address stays open.
    bool stop();

    // For tests and diagnostics: the engine's QMediaPlayer, or null before
    // first use.
    QObject* engine() const;

Q_SIGNALS:
    // Why what was opened cannot be heard, in a short Chinese line ("无法播放：
    // 这不是能播放的音频", "听不到声音：没有可用的音频输出设备"); empty when a
    // new address was opened.
    void problem_changed(const QString& problem);

private:
    PlayerEngine* player();

    std::unique_ptr<PlayerEngine> m_player;
    bool m_opened = false;
    bool m_paused = false;
    bool m_failed = false; // the engine could not play what is open
};

} // namespace sonivane::desktop
