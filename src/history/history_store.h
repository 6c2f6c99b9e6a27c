#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sonivane::history {

// What an entry records.
enum class Kind {
    search = 1,   // a link a search found
    pick = 2,     // a link picked from a background-music list
    upload = 3,   // an upload, done or failed
    download = 4, // a song saved to a file, done or failed
};

// One thing the user got, with its time. The store is a file of its own,
// kept in UTF-8, so its texts are Unicode as the window shows them.
struct Entry {
    std::int64_t id = 0; // given by the store
    Kind kind = Kind::search;
    std::int64_t time = 0; // ms since 1970 (UTC); 0 on add() means now
    QString title;         // song name, the list's song title, the uploaded or saved file's name
    QString singer;        // search
    QString number;        // pick: the QQ number whose list it came from
    QString link;
    QString verdict;        // the last link check's line, empty when there was none
    QString path;           // download: where the song was saved
    std::int64_t size = -1; // upload, download: bytes
    QString sha256;         // upload: the file's SHA-256, lower-case hex
    QString key;            // upload: the storage key
    bool ok = true;         // upload, download: whether it succeeded
    QString outcome;        // upload, download: the reason when it failed
};

// The columns a view sorts by.
enum class Column { kind, title, link, time, verdict };

// Which entries, in which order. The filter matches title, singer, number
// and link, anywhere, case-insensitively; empty matches all.
struct Query {
    QString filter;
    Column sort = Column::time;
    bool ascending = false;
};

// The history: one SQLite file (WAL journal, mode 0600, a schema version
// with migrations from the first version on). Every call is made from the
// thread that opened it. No call throws and none is fatal: a store that
// cannot be written goes unavailable for the rest of the session, and one
// found damaged is moved aside and started anew; either is told once
// through the problem handler.
//
// What problem() says (%1 the file's new name or the cause, such as 磁盘已满):
//   历史记录已损坏，已另存为 %1，并新建了一份 — damaged (not a database, cut
//     short, a damaged page), moved to <path>.broken-<yyyyMMdd-HHmmss>
//     with its -wal and -shm; a new file took its place. At most once a
//     session: damage found again makes the store unavailable.
//   历史记录无法打开（%1），本次运行不记录历史 — no folder or file can be
//     made, the path is a folder, SQLite cannot open the file.
//   历史记录是较新版本的程序建立的，本次运行不读取也不记录历史 — the file's
//     schema version is newer than this program's; it is left as it is.
//   历史记录无法保存（%1），本次运行不再记录 — a write failed during the
//     session (a full disk, a read-only file).
//   历史记录无法读取（%1），本次运行不再记录 — a read failed during the session.
//   历史记录已损坏，且无法另存（%1），本次运行不记录历史 and
//   历史记录已损坏，已另存为 %1；新的一份无法建立（%2），本次运行不记录历史 —
//     damaged, and moving it or starting anew failed.
// An unavailable store answers every call with 0, false, empty or nullopt.
class Store {
public:
    // How opening went.
    enum class Opened {
        fine,        // opened or created
        moved_aside, // the file was damaged: moved to moved_aside_to(), a new one started
        unavailable, // cannot be opened or created: no history this session
    };

    // Opens `path`, creating it and its folder (0700) when missing.
    static std::unique_ptr<Store> open(const QString& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    Opened opened() const;
    bool available() const;
    QString moved_aside_to() const; // the damaged file's new name
    QString problem() const;        // why the store is unavailable or was moved aside, for the user

    // Called once when the store goes unavailable during the session (a
    // full disk, a folder made read-only) or is found damaged and started
    // anew; the argument is what to tell the user. It is called after the
    // call that met the problem has finished with the store. What opening
    // met is read from opened() and problem().
    void set_problem_handler(std::function<void(const QString&)> handler);

    // Records `entry` (a kind of its own, committed before it returns);
    // returns its id, or 0 when nothing was recorded. Ids are never given
    // twice in one file.
    std::int64_t add(Entry entry);
    // False when no entry has `id` or the store is unavailable.
    bool set_verdict(std::int64_t id, const QString& verdict);
    std::optional<Entry> entry(std::int64_t id) const;
    // Up to `limit` entries matching `query`, from the `offset`-th on;
    // ties in the sort column are ordered newest first.
    std::vector<Entry> entries(const Query& query, std::int64_t offset, std::int64_t limit) const;
    std::int64_t count(const Query& query) const;
    // The latest successful upload of a file of this size and SHA-256.
    std::optional<Entry> earlier_upload(std::int64_t size, const QString& sha256) const;
    // All of `ids` go, or none; ids that are not there count as gone.
    bool remove(const std::vector<std::int64_t>& ids);
    // Removes every entry; the numbers and values stay.
    bool clear();

    // Small values kept between runs (the folder of the last download).
    QString value(const QString& name) const;
    bool set_value(const QString& name, const QString& value);
    // QQ numbers looked up, the most recent first, each once; the 200 most
    // recent are kept.
    QStringList numbers() const;
    bool add_number(const QString& number);

private:
    struct Impl;
    explicit Store(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// Where the history lives: history.sqlite in the user's data folder
// (QStandardPaths::AppDataLocation).
QString default_path();

} // namespace sonivane::history
