#pragma once

#include "platform/transfer.h"
#include "text/text.h"
#include "ui/panels/history_log.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <list>

namespace sonivane::ui {

// The song downloads that run in the background, each with its own
// modeless progress dialog (received and total bytes, speed, 取消). A
// download writes "<target>.part" and renames it over the target only when
// the whole song arrived; a cancel or a failure removes the partial file
// and leaves the target as it was; a failure says why in a message box.
// The transfers run on the request engine's workers, so the program's end
// stops them with the rest; destroying this object cancels the downloads
// still running and waits for them.
class SongDownloads : public QObject {
    Q_OBJECT

public:
    explicit SongDownloads(QObject* parent = nullptr);
    ~SongDownloads() override;

    void start(const Text& link, const QString& target);
    // Whether a running download writes `target`.
    bool writes(const QString& target) const;
    // Cancels every running download and waits for each (a cancelled
    // transfer ends within a millisecond or so): their partial files are
    // gone, their dialogs closed, nothing is said.
    void cancel_all();
    int running() const { return static_cast<int>(m_downloads.size()); }
    // Where each download that ended (done or failed) is recorded, and the
    // folder of the last one done remembered; none when null.
    void set_history(HistoryLog* history) { m_history = history; }
    HistoryLog* history() const { return m_history; }

Q_SIGNALS:
    // A download ended (done, failed or cancelled) and its dialog closed.
    void finished(const QString& target, bool done);

private:
    class Download;
    void finish(Download* download);
    void record(const Text& link, const QString& target, const platform::TransferOutcome& outcome);

    std::list<Download*> m_downloads; // running; each is a child of this object
    QPointer<HistoryLog> m_history;
};

// The download button once a song was picked: refuses a link of 1024 wide
// characters or more, asks where to save the song (offering the song's
// `title` as the list page shows it, made a file name, or the link's name
// when there is no title), refuses a file that a running download writes,
// asks whether to replace an existing file (No asks again where to save,
// offering the name just chosen), then starts the download.
void download_with_dialog(const Text& link, const Text& title, SongDownloads& downloads);

} // namespace sonivane::ui
