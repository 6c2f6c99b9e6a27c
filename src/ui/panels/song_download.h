#pragma once

#include "platform/http_download.h"
#include "text/text.h"

#include <QObject>
#include <QString>

#include <list>

namespace sonivane::ui {

// The reason a download failed, in plain Chinese ("服务器返回 404", ...).
QString failure_reason(const platform::DownloadResult& result);

// The song downloads that run in the background, each with its own
// modeless progress dialog (received and total bytes, speed, 取消). A
// download writes "<target>.part" and renames it over the target only when
// the whole song arrived; a cancel or a failure removes the partial file
// and leaves the target as it was; a failure says why in a message box.
// Destroying this object (the program ends) cancels the downloads still
// running and waits for them.
class SongDownloads : public QObject {
    Q_OBJECT

public:
    explicit SongDownloads(QObject* parent = nullptr);
    ~SongDownloads() override;

    void start(const Text& link, const QString& target);
    int running() const { return static_cast<int>(m_downloads.size()); }

Q_SIGNALS:
    // A download ended (done, failed or cancelled) and its dialog closed.
    void finished(const QString& target, bool done);

private:
    class Download;
    void finish(Download* download);

    std::list<Download*> m_downloads; // running; each is a child of this object
};

// The download button once a song was picked: refuses a link of 1024 wide
// characters or more, asks where to save the song (and, when that file
// exists, whether to replace it), then starts the download.
void download_with_dialog(const Text& link, SongDownloads& downloads);

} // namespace sonivane::ui
