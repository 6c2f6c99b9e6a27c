#include "history/history_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace sonivane::history;

// Registers both types with Qt's meta-type system so they can be columns of QTest data tables and
// be read back with QFETCH.
Q_DECLARE_METATYPE(sonivane::history::Entry)
Q_DECLARE_METATYPE(sonivane::history::Column)

namespace {

// Joins every field, in a fixed order, into one '|'-separated line so that a QCOMPARE failure
// prints both entries whole and shows which field differs; ok becomes the word "ok" or "failed".
QString describe(const Entry& entry)
{
    return QStringList{QString::number(entry.id),
                       QString::number(static_cast<int>(entry.kind)),
                       QString::number(entry.time),
                       entry.title,
                       entry.singer,
                       entry.number,
                       entry.link,
                       entry.verdict,
                       entry.path,
                       QString::number(entry.size),
                       entry.sha256,
                       entry.key,
                       entry.ok ? QStringLiteral("ok") : QStringLiteral("failed"),
                       entry.outcome}
        .join(u'|');
}

// Keeps the entries' order, so comparing against an expected list checks order as well as
// membership.
QList<qint64> ids_of(const std::vector<Entry>& entries)
{
    QList<qint64> ids;
    for (const Entry& entry : entries) {
        ids.append(entry.id);
    }
    return ids;
}

// A time of 0 is the case entry_round_trip treats as "the store stamps it with the current time".
Entry entry_of(Kind kind, const QString& title, std::int64_t time = 0)
{
    Entry entry;
    entry.kind = kind;
    entry.title = title;
    entry.time = time;
    return entry;
}

// Gives "(missing)" rather than an empty array when the file cannot be opened, so a vanished file
// never compares equal to an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// True only when every byte was written; with Truncate, an empty array leaves a zero-byte file,
// which empty_file_is_migrated needs.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The same seed always gives the same bytes, so a test can regenerate the expected content later
// instead of keeping a copy.
QByteArray random_bytes(qsizetype size, quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

// Only the permission, set-id and sticky bits (mask 07777); -1 when stat fails, so a missing path
// never passes as 0600.
int mode_of(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

// Names of the files beside `path` matching "<name>.broken-*", the form of the moved-aside copies
// that damaged_file checks for.
QStringList broken_copies(const QString& path)
{
    const QFileInfo file(path);
    return file.dir().entryList({file.fileName() + QStringLiteral(".broken-*")}, QDir::Files);
}

// The calls of an unavailable store that did not answer 0, false or empty.
QStringList answered(Store& store)
{
    // Each call that gave something other than its neutral answer adds its own name, so the final
    // QCOMPARE against an empty list names the offending calls.
    QStringList wrong;
    if (store.available()) {
        wrong << QStringLiteral("available");
    }
    if (store.add(entry_of(Kind::search, QStringLiteral("any"))) != 0) {
        wrong << QStringLiteral("add");
    }
    if (store.set_verdict(1, QStringLiteral("verdict"))) {
        wrong << QStringLiteral("set_verdict");
    }
    if (store.entry(1)) {
        wrong << QStringLiteral("entry");
    }
    // Both an empty and a non-empty filter are tried, for entries and for count alike.
    if (!store.entries({}, 0, 10).empty() || !store.entries({QStringLiteral("a")}, 0, 10).empty()) {
        wrong << QStringLiteral("entries");
    }
    if (store.count({}) != 0 || store.count({QStringLiteral("a")}) != 0) {
        wrong << QStringLiteral("count");
    }
    if (store.earlier_upload(1, QStringLiteral("ab"))) {
        wrong << QStringLiteral("earlier_upload");
    }
    if (store.remove({1})) {
        wrong << QStringLiteral("remove");
    }
    if (store.clear()) {
        wrong << QStringLiteral("clear");
    }
    if (store.set_value(QStringLiteral("name"), QStringLiteral("value"))) {
        wrong << QStringLiteral("set_value");
    }
    if (!store.value(QStringLiteral("name")).isEmpty()) {
        wrong << QStringLiteral("value");
    }
    if (store.add_number(QStringLiteral("10001"))) {
        wrong << QStringLiteral("add_number");
    }
    if (!store.numbers().isEmpty()) {
        wrong << QStringLiteral("numbers");
    }
    return wrong;
}

// A connection of the test's own to a history file.
class RawFile {
public:
    // Each instance takes a unique connection name from the shared counter, because QSqlDatabase
    // connections are registered by name and reusing one would replace a connection that is still
    // open. If open() fails, value() later returns an invalid QVariant and exec() returns false.
    explicit RawFile(const QString& path) : m_name(QStringLiteral("test-connection-%1").arg(++s_connections))
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        database.setDatabaseName(path);
        database.open();
    }
    // The handle returned by database() is a temporary gone before removeDatabase runs, so Qt sees
    // no connection still in use when it removes the name.
    ~RawFile()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Copies would share one connection name and remove it twice.
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    QVariant value(const QString& sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }
    bool exec(const QString& sql) const
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        return query.exec(sql);
    }

private:
    // Shared by every RawFile in the process, so names stay unique across tests.
    static inline int s_connections = 0;
    QString m_name;
};

// Overwrites the page that holds the newest entries with bytes that are no
// page of a database. The journal is copied into the file first, and a
// change is committed afterwards, so that a connection that is open drops
// what it holds in memory and reads the damaged page.
bool damage_newest_entries(const QString& path)
{
    // The connection stays open to the end: the closing INSERT must go through it after the raw
    // file write.
    const RawFile raw(path);
    // SQLite numbers pages from 1, so page n starts at byte (n - 1) * page_size; with 4096-byte
    // pages, root page 3 starts at 8192.
    const qint64 page_size = raw.value(QStringLiteral("PRAGMA page_size")).toLongLong();
    const qint64 root =
        raw.value(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = 'entries'")).toLongLong();
    // TRUNCATE copies the write-ahead log into the main file and empties it, so the bytes at the
    // root's offset are the current ones and no log frame can override the damage.
    if (page_size <= 0 || root <= 0 || !raw.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"))) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((root - 1) * page_size)) {
        return false;
    }
    // An interior page (type 5) names its right-most child at bytes 8 to 11.
    const QByteArray header = file.read(12);
    // Type 5 is a table b-tree interior page. A leaf root would mean the table fits on one page,
    // and this damage would not apply, so the helper reports failure.
    if (header.size() != 12 || header[0] != 5) {
        return false;
    }
    const auto byte = [&](int i) { return static_cast<qint64>(static_cast<unsigned char>(header[i])); };
    // The child number is stored big-endian in four bytes; the right-most child holds the highest
    // row ids, which are the newest entries because ids grow with each add.
    const qint64 leaf = byte(8) << 24 | byte(9) << 16 | byte(10) << 8 | byte(11);
    // The whole leaf is overwritten with one repeated byte value, which makes no valid page
    // header.
    if (!file.seek((leaf - 1) * page_size) || file.write(QByteArray(page_size, '\xA5')) != page_size) {
        return false;
    }
    file.close();
    // "values" is quoted because VALUES is an SQL keyword.
    return raw.exec(QStringLiteral("INSERT INTO \"values\" (name, value) VALUES ('wake', 'up')"));
}

// Stops at the first add that fails. Links of about 220 characters make 300 entries span many
// pages, so the entries table gets the interior root page damage_newest_entries requires.
bool fill(Store& store, int count)
{
    for (int i = 0; i < count; ++i) {
        Entry entry = entry_of(Kind::search, QStringLiteral("song %1").arg(i));
        entry.link = QStringLiteral("http://music.example/%1/").arg(i) + QString(200, u'x');
        if (store.add(entry) == 0) {
            return false;
        }
    }
    return true;
}

// Restores the limit of file sizes when it goes.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process. Only the soft limit changes; the old limits are kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        rlimit tight = m_before;
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_before); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    // The limits found at construction, restored whole when the guard goes.
    rlimit m_before = {};
};

} // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void entry_round_trip_data();
    void entry_round_trip();
    void filter_data();
    void filter();
    void filter_follows_changes();
    void sort_data();
    void sort();
    void filtered_pages_data();
    void filtered_pages();
    void remove_and_clear();
    void earlier_upload_data();
    void earlier_upload();
    void values_and_numbers();
    void new_folder_and_file_are_private();
    void empty_file_is_migrated();
    void newer_file_is_left_alone();
    void damaged_file_data();
    void damaged_file();
    void damaged_twice_keeps_both_copies();
    void damage_during_the_session_data();
    void damage_during_the_session();
    void unusable_path_data();
    void unusable_path();
    void write_failure_during_the_session();
    void killed_writer_loses_nothing_committed();

private:
    // The same file name in every temporary folder, so one test can reopen what another store in
    // it wrote.
    QString path_in(const QTemporaryDir& dir) const { return dir.filePath(QStringLiteral("history.sqlite")); }

    // Lives as long as the test object, keeping the big store's file for every test function.
    QTemporaryDir m_big_dir;
    // Opened and filled once in initTestCase, then only read by filtered_pages.
    std::unique_ptr<Store> m_big; // 5,000 entries
};

// Builds the shared store. Entry i has kind i % 4 + 1 and time 1000 + i / 2, so entries 0 and 1
// share time 1000 and 2 and 3 share 1001. 500 entries have singer "rare" and 4,500 have "common".
// The verdict is empty when i % 3 == 0, else "verdict " followed by i % 7.
void HistoryStoreTest::initTestCase()
{
    QVERIFY(m_big_dir.isValid());
    m_big = Store::open(path_in(m_big_dir));
    QVERIFY(m_big->available());
    // Times come in pairs, so that ties are ordered too; one singer in ten
    // is rare, so that a filter has few matches or many.
    for (int i = 0; i < 5000; ++i) {
        Entry entry = entry_of(static_cast<Kind>(i % 4 + 1), QStringLiteral("Song %1").arg(i), 1000 + i / 2);
        entry.singer = i % 10 == 0 ? QStringLiteral("rare") : QStringLiteral("common");
        entry.link = QStringLiteral("http://music.example/%1.mp3").arg(i);
        entry.verdict = i % 3 == 0 ? QString() : QStringLiteral("verdict %1").arg(i % 7);
        QVERIFY(m_big->add(entry) > 0);
    }
}

// One row per kind, failed upload and download rows with ok false, sizes 0 and -1, and an outcome
// text. The last row uses quotes, a backslash, % and _, an emoji, a newline, an embedded NUL and a
// trailing space, and keeps time 0 so the store stamps it.
void HistoryStoreTest::entry_round_trip_data()
{
    QTest::addColumn<Entry>("entry");

    Entry search = entry_of(Kind::search, QStringLiteral("七里香"), 1700000000123);
    search.singer = QStringLiteral("周杰伦");
    search.link = QStringLiteral("http://music.example/qlx.mp3?vkey=ABC&guid=1");
    search.verdict = QStringLiteral("链接可用：音频");
    QTest::newRow("search") << search;

    Entry pick = entry_of(Kind::pick, QStringLiteral("稻香"), 1700000000456);
    pick.number = QStringLiteral("123456789");
    pick.link = QStringLiteral("http://music.example/dx.m4a");
    QTest::newRow("pick") << pick;

    Entry upload = entry_of(Kind::upload, QStringLiteral("我的歌.mp3"), 1);
    upload.link = QStringLiteral("http://storage.example/2014419853.mp3");
    upload.size = 3456789;
    upload.sha256 = QString(64, u'a');
    upload.key = QStringLiteral("2014419853.mp3");
    QTest::newRow("upload") << upload;

    Entry failed_upload = entry_of(Kind::upload, QStringLiteral("big.mp3"), 2);
    failed_upload.size = 0;
    failed_upload.sha256 = QString(64, u'b');
    failed_upload.ok = false;
    failed_upload.outcome = QStringLiteral("连接超时");
    QTest::newRow("failed upload") << failed_upload;

    Entry download = entry_of(Kind::download, QStringLiteral("晴天"), 3);
    download.link = QStringLiteral("http://music.example/qt.mp3");
    download.path = QStringLiteral("/home/user/音乐/晴天.mp3");
    download.size = 4000000;
    QTest::newRow("download") << download;

    Entry failed_download = download;
    failed_download.ok = false;
    failed_download.size = -1;
    failed_download.outcome = QStringLiteral("磁盘已满");
    QTest::newRow("failed download") << failed_download;

    Entry odd =
        entry_of(Kind::search, QStringLiteral("it's \"quoted\" \\ 100% _ 🎵 a\nb ") + QChar(0) + QStringLiteral("z"));
    odd.singer = QStringLiteral("");
    QTest::newRow("odd texts, time now") << odd;
}

// The entry is written in one session and read in a fresh one, so the check covers what reached
// the file. An earlier "another" entry makes entry(id) pick by id rather than returning the only
// row. `before` and `after` bracket the time the store stamps when the time is 0.
void HistoryStoreTest::entry_round_trip()
{
    QFETCH(Entry, entry);
    QTemporaryDir dir;
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    std::int64_t id = 0;
    {
        const auto store = Store::open(path_in(dir));
        QCOMPARE(store->opened(), Store::Opened::fine);
        store->add(entry_of(Kind::search, QStringLiteral("another")));
        id = store->add(entry);
        QVERIFY(id > 0);
    }
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
    const auto store = Store::open(path_in(dir));
    const std::optional<Entry> read = store->entry(id);
    QVERIFY(read);
    if (entry.time == 0) {
        QVERIFY(read->time >= before && read->time <= after);
        entry.time = read->time;
    }
    entry.id = id;
    QCOMPARE(describe(*read), describe(entry));
    // The listing must carry the same fields as entry(id), so both read paths are checked.
    const std::vector<Entry> listed = store->entries({}, 0, 10);
    const auto in_list = std::find_if(listed.begin(), listed.end(), [&](const Entry& e) { return e.id == id; });
    QVERIFY(in_list != listed.end());
    QCOMPARE(describe(*in_list), describe(entry));
    // The entry was the last one added, so no entry holds the next id.
    QVERIFY(!store->entry(id + 1));
}

// The five entries of filter() have times 1000 to 5000 in id order, so the default order is 5, 4,
// 3, 2, 1. Matching ignores case, also beyond ASCII ("ÄRGER" finds "Ärger"). % and _ are taken
// literally, so "a_b" misses "axb". Title, singer, number and link are searched one by one, so
// "伦http" finds nothing although one singer ends in 伦 and a link starts with http. The verdict is
// not searched.
void HistoryStoreTest::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QList<qint64>>("ids"); // newest first

    QTest::newRow("empty matches all") << QString() << QList<qint64>{5, 4, 3, 2, 1};
    QTest::newRow("title, other case") << QStringLiteral("hello") << QList<qint64>{1};
    QTest::newRow("filter in capitals") << QStringLiteral("HELLO WO") << QList<qint64>{1};
    QTest::newRow("singer, Chinese") << QStringLiteral("杰伦") << QList<qint64>{1};
    QTest::newRow("number") << QStringLiteral("34567") << QList<qint64>{2};
    QTest::newRow("link") << QStringLiteral("b.example/two") << QList<qint64>{2};
    QTest::newRow("link in capitals") << QStringLiteral("four.mp3") << QList<qint64>{5};
    QTest::newRow("title, Chinese") << QStringLiteral("七里") << QList<qint64>{2};
    QTest::newRow("beyond ASCII case") << QStringLiteral("ÄRGER") << QList<qint64>{5};
    QTest::newRow("% is a percent sign") << QStringLiteral("%") << QList<qint64>{3};
    QTest::newRow("_ is an underscore") << QStringLiteral("_") << QList<qint64>{3};
    QTest::newRow("_ matches no other character") << QStringLiteral("a_b") << QList<qint64>{};
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QList<qint64>{4};
    QTest::newRow("no match across fields") << QStringLiteral("伦http") << QList<qint64>{};
    QTest::newRow("verdict is not searched") << QStringLiteral("verdictword") << QList<qint64>{};
    QTest::newRow("nothing") << QStringLiteral("nowhere") << QList<qint64>{};
}

// The filter is checked both for the listed entries and for the count.
void HistoryStoreTest::filter()
{
    QFETCH(QString, filter);
    QFETCH(QList<qint64>, ids);
    QTemporaryDir dir;
    const auto store = Store::open(path_in(dir));

    Entry one = entry_of(Kind::search, QStringLiteral("Hello World"), 1000);
    one.singer = QStringLiteral("周杰伦");
    one.link = QStringLiteral("http://a.example/one.mp3");
    one.verdict = QStringLiteral("verdictword");
    Entry two = entry_of(Kind::pick, QStringLiteral("七里香"), 2000);
    two.number = QStringLiteral("123456789");
    two.link = QStringLiteral("http://b.example/two.mp3");
    Entry three = entry_of(Kind::upload, QStringLiteral("100% 纯音乐.mp3"), 3000);
    three.link = QStringLiteral("http://c.example/x_y.mp3");
    Entry four = entry_of(Kind::search, QStringLiteral("axb"), 4000);
    four.link = QStringLiteral("http://d.example/a\\b.mp3");
    Entry five = entry_of(Kind::download, QStringLiteral("稻香 Ärger"), 5000);
    five.link = QStringLiteral("http://e.example/FOUR.MP3");
    for (const Entry& entry : {one, two, three, four, five}) {
        QVERIFY(store->add(entry) > 0);
    }

    QCOMPARE(ids_of(store->entries({filter}, 0, 100)), ids);
    QCOMPARE(store->count({filter}), ids.size());

    // Typed a letter at a time, each keystroke narrowing what the one
    // before found, the answer is the same.
    const auto typing = Store::open(path_in(dir));
    for (qsizetype length = 1; length < filter.size(); ++length) {
        typing->entries({filter.left(length)}, 0, 100);
    }
    QCOMPARE(ids_of(typing->entries({filter}, 0, 100)), ids);
    QCOMPARE(typing->count({filter}), ids.size());
}

// Counts and listings follow adds and removes made through the same store.
void HistoryStoreTest::filter_follows_changes()
{
    QTemporaryDir dir;
    const auto store = Store::open(path_in(dir));
    const Query alpha{QStringLiteral("alpha")};
    const std::int64_t first = store->add(entry_of(Kind::search, QStringLiteral("alpha one")));
    QCOMPARE(store->count(alpha), 1);

    const std::int64_t second = store->add(entry_of(Kind::search, QStringLiteral("alpha two")));
    QCOMPARE(store->count(alpha), 2);
    QVERIFY(store->remove({first}));
    QCOMPARE(ids_of(store->entries(alpha, 0, 10)), QList<qint64>{second});
    QCOMPARE(store->count(alpha), 1);

    // Another program adds to the same file.
    const auto other = Store::open(path_in(dir));
    const std::int64_t third = other->add(entry_of(Kind::search, QStringLiteral("alpha three")));
    QCOMPARE(ids_of(store->entries(alpha, 0, 10)), (QList<qint64>{third, second}));
    QCOMPARE(store->count(alpha), 2);

    QVERIFY(store->clear());
    QCOMPARE(store->count(alpha), 0);
    QVERIFY(store->entries(alpha, 0, 10).empty());
}

// Traced for "time, newest first": time 3000 has 2 and 5 (higher id first: 5, 2), then 2000 has 3
// and 4 (4, 3), then 1. Ascending by kind puts search, then pick, upload and download. Title
// comparison ignores case, so "a" (5) and "A" (2) tie at time 3000 and 5 comes first. Empty
// verdicts sort first going up and last going down.
void HistoryStoreTest::sort_data()
{
    QTest::addColumn<Column>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QList<qint64>>("ids");

    // The entries of sort(): id, kind, title, link, time, verdict.
    //   1 search   "b" http://c 1000 ""
    //   2 upload   "A" http://a 3000 可用
    //   3 pick     "c" http://b 2000 不可用
    //   4 search   "b" http://a 2000 可用
    //   5 download "a" http://c 3000 ""
    // Ties come newest first in either direction, then by the higher id.
    QTest::newRow("time, newest first") << Column::time << false << QList<qint64>{5, 2, 4, 3, 1};
    // Ascending reverses only the time groups; inside the 2000 tie the order stays 4 before 3.
    QTest::newRow("time, oldest first") << Column::time << true << QList<qint64>{1, 4, 3, 5, 2};
    QTest::newRow("kind up") << Column::kind << true << QList<qint64>{4, 1, 3, 2, 5};
    QTest::newRow("kind down") << Column::kind << false << QList<qint64>{5, 2, 3, 4, 1};
    QTest::newRow("title up, any case") << Column::title << true << QList<qint64>{5, 2, 4, 1, 3};
    QTest::newRow("title down") << Column::title << false << QList<qint64>{3, 4, 1, 5, 2};
    QTest::newRow("link up") << Column::link << true << QList<qint64>{2, 4, 3, 5, 1};
    QTest::newRow("link down") << Column::link << false << QList<qint64>{5, 1, 3, 2, 4};
    QTest::newRow("verdict up") << Column::verdict << true << QList<qint64>{5, 1, 3, 2, 4};
    QTest::newRow("verdict down") << Column::verdict << false << QList<qint64>{2, 4, 3, 5, 1};
}

// The same five rows as listed in sort_data, added in that order so their ids are 1 to 5.
void HistoryStoreTest::sort()
{
    QFETCH(Column, column);
    QFETCH(bool, ascending);
    QFETCH(QList<qint64>, ids);
    QTemporaryDir dir;
    const auto store = Store::open(path_in(dir));
    const struct {
        Kind kind;
        const char* title;
        const char* link;
        std::int64_t time;
        QString verdict;
    } rows[] = {
        {Kind::search, "b", "http://c", 1000, QString()},
        {Kind::upload, "A", "http://a", 3000, QStringLiteral("可用")},
        {Kind::pick, "c", "http://b", 2000, QStringLiteral("不可用")},
        {Kind::search, "b", "http://a", 2000, QStringLiteral("可用")},
        {Kind::download, "a", "http://c", 3000, QString()},
    };
    for (const auto& row : rows) {
        Entry entry = entry_of(row.kind, QString::fromLatin1(row.title), row.time);
        entry.link = QString::fromLatin1(row.link);
        entry.verdict = row.verdict;
        QVERIFY(store->add(entry) > 0);
    }

    // Fields in order: filter, sort column, ascending.
    const Query query{QString(), column, ascending};
    QCOMPARE(ids_of(store->entries(query, 0, 10)), ids);
    // Pages of two, and one that starts beyond the end.
    QList<qint64> paged;
    // Offsets 0, 2, 4 and 6: the last starts past the fifth entry and must return nothing, so the
    // pages joined equal the full list.
    for (int offset = 0; offset < 8; offset += 2) {
        paged += ids_of(store->entries(query, offset, 2));
    }
    QCOMPARE(paged, ids);
    // A one-entry page taken from the middle of the list.
    QCOMPARE(ids_of(store->entries(query, 3, 1)), ids.mid(3, 1));
}

// A filter with few matches and one with many are paged by different means;
// both must give the matching entries in the order of the whole list.
void HistoryStoreTest::filtered_pages_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<Column>("column");
    QTest::addColumn<bool>("ascending");

    // Two filters by five orderings give ten rows.
    for (const QString& filter : {QStringLiteral("rare"), QStringLiteral("common")}) {
        QTest::addRow("%s, time down", qPrintable(filter)) << filter << Column::time << false;
        QTest::addRow("%s, time up", qPrintable(filter)) << filter << Column::time << true;
        QTest::addRow("%s, title down", qPrintable(filter)) << filter << Column::title << false;
        QTest::addRow("%s, kind up", qPrintable(filter)) << filter << Column::kind << true;
        QTest::addRow("%s, verdict down", qPrintable(filter)) << filter << Column::verdict << false;
    }
}

// The expected list keeps, from the full unfiltered listing in the same order, the entries whose
// singer equals the filter; no title, link or verdict of the big store contains "rare" or
// "common", so these are exactly the matches.
void HistoryStoreTest::filtered_pages()
{
    QFETCH(QString, filter);
    QFETCH(Column, column);
    QFETCH(bool, ascending);

    QList<qint64> expected;
    for (const Entry& entry : m_big->entries({QString(), column, ascending}, 0, 10000)) {
        if (entry.singer == filter) {
            expected.append(entry.id);
        }
    }
    // At least the 500 "rare" entries, so the paging below runs past one page.
    QVERIFY(expected.size() >= 500);

    const Query query{filter, column, ascending};
    QList<qint64> paged;
    // Pages of 256 until an empty one: for "rare" that is 256, then 244, then an empty page.
    for (std::int64_t offset = 0;; offset += 256) {
        const QList<qint64> page = ids_of(m_big->entries(query, offset, 256));
        if (page.isEmpty()) {
            break;
        }
        paged += page;
    }
    QCOMPARE(paged, expected);
    QCOMPARE(m_big->count(query), expected.size());
}

// Four entries, so ids[0] to ids[3] are in the order added.
void HistoryStoreTest::remove_and_clear()
{
    QTemporaryDir dir;
    const auto store = Store::open(path_in(dir));
    std::vector<std::int64_t> ids;
    for (const char* title : {"one", "two", "three", "four"}) {
        ids.push_back(store->add(entry_of(Kind::search, QString::fromLatin1(title))));
    }

    // An id that does not exist (999) does not make remove fail.
    QVERIFY(store->remove({ids[1], ids[3], 999}));
    QCOMPARE(ids_of(store->entries({}, 0, 10)), (QList<qint64>{ids[2], ids[0]}));
    QCOMPARE(store->count({}), 2);
    QCOMPARE(store->count({QStringLiteral("two")}), 0);
    QVERIFY(!store->entry(ids[1]));
    // A verdict for a removed entry reports false and changes nothing.
    QVERIFY(!store->set_verdict(ids[1], QStringLiteral("late")));
    QVERIFY(store->set_verdict(ids[0], QStringLiteral("可用")));
    QCOMPARE(store->entry(ids[0])->verdict, QStringLiteral("可用"));
    // Removing an empty list of ids succeeds.
    QVERIFY(store->remove({}));

    QVERIFY(store->clear());
    QCOMPARE(store->count({}), 0);
    QCOMPARE(store->count({QStringLiteral("one")}), 0);
    // An id is never given again, so a late verdict for a removed entry
    // cannot land on a new one.
    const std::int64_t next = store->add(entry_of(Kind::search, QStringLiteral("five")));
    QVERIFY(next > ids[3]);
    QVERIFY(!store->set_verdict(ids[3], QStringLiteral("late")));
}

// Traced against earlier_upload(): size 100 with h1 matches entries 1 to 3, of which 3 failed, so
// 2 is the latest successful one. Upper-case "ABC…" finds entry 8, stored in lower case. A
// download (6) or a failed upload alone (7) gives no result, as does an empty hash.
void HistoryStoreTest::earlier_upload_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<qint64>("id"); // 0: none

    const QString h1(64, u'1');
    const QString h2(64, u'2');
    const QString h3(64, u'3');
    QTest::newRow("latest successful of two") << qint64(100) << h1 << qint64(2);
    QTest::newRow("hash in capitals") << qint64(100) << QStringLiteral("ABC").leftJustified(64, u'c') << qint64(8);
    QTest::newRow("same hash, other size") << qint64(200) << h1 << qint64(4);
    QTest::newRow("only failed ones") << qint64(300) << h3 << qint64(0);
    QTest::newRow("only a download") << qint64(100) << h2.left(63) + u'9' << qint64(0);
    QTest::newRow("no such file") << qint64(100) << h3 << qint64(0);
    QTest::newRow("no hash") << qint64(100) << QString() << qint64(0);
}

// Each row's time is 1000 more than the previous one (2000 to 9000), so a later entry here has
// both the later time and the higher id.
void HistoryStoreTest::earlier_upload()
{
    QFETCH(qint64, size);
    QFETCH(QString, sha256);
    QFETCH(qint64, id);
    QTemporaryDir dir;
    const auto store = Store::open(path_in(dir));
    const struct {
        Kind kind;
        std::int64_t size;
        QString sha256;
        bool ok;
    } rows[] = {
        {Kind::upload, 100, QString(64, u'1'), true},                             // 1
        {Kind::upload, 100, QString(64, u'1'), true},                             // 2: the latest successful
        {Kind::upload, 100, QString(64, u'1'), false},                            // 3: failed
        {Kind::upload, 200, QString(64, u'1'), true},                             // 4
        {Kind::upload, 100, QString(64, u'2'), true},                             // 5
        {Kind::download, 100, QString(64, u'2').left(63) + u'9', true},           // 6
        {Kind::upload, 300, QString(64, u'3'), false},                            // 7
        {Kind::upload, 100, QStringLiteral("abc").leftJustified(64, u'c'), true}, // 8
    };
    std::int64_t time = 1000;
    for (const auto& row : rows) {
        Entry entry = entry_of(row.kind, QStringLiteral("file.mp3"), time += 1000);
        entry.size = row.size;
        entry.sha256 = row.sha256;
        entry.ok = row.ok;
        QVERIFY(store->add(entry) > 0);
    }

    const std::optional<Entry> found = store->earlier_upload(size, sha256);
    QCOMPARE(found ? found->id : 0, id);
}

// set_value overwrites an existing name. Adding "111" again moves it to the front without a
// duplicate, giving 111, 333, 222. An empty number is refused.
void HistoryStoreTest::values_and_numbers()
{
    QTemporaryDir dir;
    {
        const auto store = Store::open(path_in(dir));
        QVERIFY(store->value(QStringLiteral("folder")).isEmpty());
        QVERIFY(store->set_value(QStringLiteral("folder"), QStringLiteral("/home/user/音乐")));
        QVERIFY(store->set_value(QStringLiteral("folder"), QStringLiteral("/home/user/下载")));
        QVERIFY(store->set_value(QStringLiteral("other"), QStringLiteral("1")));

        for (const char* number : {"111", "222", "333", "111"}) {
            QVERIFY(store->add_number(QString::fromLatin1(number)));
        }
        QVERIFY(!store->add_number(QString()));
        QCOMPARE(store->numbers(), (QStringList{QStringLiteral("111"), QStringLiteral("333"), QStringLiteral("222")}));
    }
    // A new session reads the same values and numbers from the file.
    const auto store = Store::open(path_in(dir));
    QCOMPARE(store->value(QStringLiteral("folder")), QStringLiteral("/home/user/下载"));
    QCOMPARE(store->value(QStringLiteral("other")), QStringLiteral("1"));
    QCOMPARE(store->numbers().first(), QStringLiteral("111"));

    // The list keeps the 200 most recent.
    for (int i = 0; i < 199; ++i) {
        QVERIFY(store->add_number(QString::number(5000 + i)));
    }
    const QStringList numbers = store->numbers();
    QCOMPARE(numbers.size(), 200);
    QCOMPARE(numbers.first(), QStringLiteral("5198"));
    QCOMPARE(numbers.last(), QStringLiteral("111"));
    QVERIFY(!numbers.contains(QStringLiteral("222")));
}

// The store creates the missing folders "data/sonivane" itself, with mode 0700; the file and its
// write-ahead log get 0600.
void HistoryStoreTest::new_folder_and_file_are_private()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data/sonivane"));
    const QString path = folder + QStringLiteral("/history.sqlite");
    {
        const auto store = Store::open(path);
        QCOMPARE(store->opened(), Store::Opened::fine);
        QVERIFY(store->add(entry_of(Kind::search, QStringLiteral("one"))) > 0);
        QCOMPARE(mode_of(folder), 0700);
        QCOMPARE(mode_of(path), 0600);
        QCOMPARE(mode_of(path + QStringLiteral("-wal")), 0600);
    }
    // After the store is gone, the file itself reports WAL journal mode and schema version 1.
    const RawFile raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
}

// A zero-byte file is taken as a new history: it gets the schema and no broken copy is made.
void HistoryStoreTest::empty_file_is_migrated()
{
    QTemporaryDir dir;
    const QString path = path_in(dir);
    QVERIFY(write_file(path, {}));
    {
        const auto store = Store::open(path);
        QCOMPARE(store->opened(), Store::Opened::fine);
        QVERIFY(store->add(entry_of(Kind::search, QStringLiteral("one"))) > 0);
        QVERIFY(store->set_value(QStringLiteral("name"), QStringLiteral("value")));
        QVERIFY(store->add_number(QStringLiteral("10001")));
    }
    const RawFile raw(path);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM entries")).toInt(), 1);
    QVERIFY(broken_copies(path).isEmpty());
}

// A file whose user_version (2) is above the store's (1) makes the store unavailable. The file
// keeps the same bytes, no log is created and nothing is moved aside.
void HistoryStoreTest::newer_file_is_left_alone()
{
    QTemporaryDir dir;
    const QString path = path_in(dir);
    {
        // The raw connection is closed at the end of this block, before the file's bytes are read.
        const RawFile raw(path);
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE entries (id INTEGER PRIMARY KEY, what TEXT)")));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO entries (what) VALUES ('kept')")));
        QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = 2")));
    }
    const QByteArray before = contents(path);
    {
        const auto store = Store::open(path);
        QCOMPARE(store->opened(), Store::Opened::unavailable);
        QVERIFY2(store->problem().contains(QStringLiteral("较新版本")), qPrintable(store->problem()));
        QCOMPARE(answered(*store), QStringList());
    }
    QCOMPARE(contents(path), before);
    QVERIFY(broken_copies(path).isEmpty());
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
}

void HistoryStoreTest::damaged_file_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << QStringLiteral("random");
    QTest::newRow("cut to half") << QStringLiteral("cut");
    QTest::newRow("a damaged page of entries") << QStringLiteral("page");
}

// Three kinds of damage: 64 KiB of random bytes, a filled file cut to half its size, and one
// overwritten leaf of the entries table. Each time the store moves the file aside byte for byte,
// starts an empty file with mode 0600 and stays usable.
void HistoryStoreTest::damaged_file()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = path_in(dir);
    if (damage == QStringLiteral("random")) {
        QVERIFY(write_file(path, random_bytes(64 * 1024, 7)));
    } else {
        {
            const auto store = Store::open(path);
            // 300 entries, enough for the entries table to have an interior root page.
            QVERIFY(fill(*store, 300));
        }
        if (damage == QStringLiteral("cut")) {
            QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
        } else {
            QVERIFY(damage_newest_entries(path));
        }
    }
    const QByteArray damaged = contents(path);

    const auto store = Store::open(path);
    QCOMPARE(store->opened(), Store::Opened::moved_aside);
    QVERIFY(store->available());
    QVERIFY2(store->moved_aside_to().startsWith(path + QStringLiteral(".broken-")),
             qPrintable(store->moved_aside_to()));
    QCOMPARE(contents(store->moved_aside_to()), damaged);
    QCOMPARE(store->problem(),
             QStringLiteral("历史记录已损坏，已另存为 %1，并新建了一份").arg(store->moved_aside_to()));
    QCOMPARE(store->count({}), 0);
    const std::int64_t id = store->add(entry_of(Kind::search, QStringLiteral("after")));
    QCOMPARE(store->entry(id)->title, QStringLiteral("after"));
    QCOMPARE(mode_of(path), 0600);
}

// Two damaged files in turn: the second move-aside must get its own name and leave the first copy
// with the seed-1 bytes.
void HistoryStoreTest::damaged_twice_keeps_both_copies()
{
    QTemporaryDir dir;
    const QString path = path_in(dir);
    QStringList moved;
    for (const quint32 seed : {1u, 2u}) {
        QVERIFY(write_file(path, random_bytes(8192, seed)));
        const auto store = Store::open(path);
        QCOMPARE(store->opened(), Store::Opened::moved_aside);
        QCOMPARE(contents(store->moved_aside_to()), random_bytes(8192, seed));
        moved << store->moved_aside_to();
    }
    QCOMPARE(contents(moved[0]), random_bytes(8192, 1));
    QVERIFY(moved[0] != moved[1]);
}

void HistoryStoreTest::damage_during_the_session_data()
{
    QTest::addColumn<bool>("adding");
    QTest::newRow("found by an add, which goes to the new file") << true;
    QTest::newRow("found by reading a page") << false;
}

// The store is already open when its file is damaged underneath it. In the adding row, the add
// succeeds and lands in the new file, so the count is 1. In the other row, reading a page gives
// nothing, and the next add works. Either way, the problem handler hears exactly once, with the
// same text as problem(), which names the moved copy.
void HistoryStoreTest::damage_during_the_session()
{
    QFETCH(bool, adding);
    QTemporaryDir dir;
    const QString path = path_in(dir);
    const auto store = Store::open(path);
    QVERIFY(fill(*store, 300));
    QStringList told;
    store->set_problem_handler([&](const QString& problem) { told << problem; });
    QVERIFY(damage_newest_entries(path));

    if (adding) {
        const std::int64_t id = store->add(entry_of(Kind::search, QStringLiteral("after")));
        QVERIFY(id > 0);
        QCOMPARE(store->entry(id)->title, QStringLiteral("after"));
        QCOMPARE(store->count({}), 1);
    } else {
        QVERIFY(store->entries({}, 0, 256).empty());
        QVERIFY(store->add(entry_of(Kind::search, QStringLiteral("after"))) > 0);
    }
    QCOMPARE(store->opened(), Store::Opened::moved_aside);
    QVERIFY(store->available());
    QCOMPARE(told, QStringList{store->problem()});
    QVERIFY(told[0].contains(store->moved_aside_to()));
    QVERIFY(QFileInfo::exists(store->moved_aside_to()));

    // Later adds work and do not report the problem again.
    QVERIFY(store->add(entry_of(Kind::search, QStringLiteral("later"))) > 0);
    QCOMPARE(store->count({QStringLiteral("later")}), 1);
    QCOMPARE(told.size(), 1);
}

void HistoryStoreTest::unusable_path_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("parent is a file") << QStringLiteral("file");
    QTest::newRow("a folder in the file's place") << QStringLiteral("folder");
    QTest::newRow("under /proc") << QStringLiteral("proc");
}

// Three paths the store cannot use: one under a plain file, one where a folder already stands, and
// one under /proc. The store must be unavailable, answer every call neutrally, never call the
// handler, and leave the temporary folder's listing as it was.
void HistoryStoreTest::unusable_path()
{
    QFETCH(QString, place);
    QTemporaryDir dir;
    QString path = path_in(dir);
    if (place == QStringLiteral("file")) {
        QVERIFY(write_file(dir.filePath(QStringLiteral("plain")), "a file"));
        path = dir.filePath(QStringLiteral("plain/history.sqlite"));
    } else if (place == QStringLiteral("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else {
        path = QStringLiteral("/proc/sonivane-history/history.sqlite");
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    const auto store = Store::open(path);
    QStringList told;
    store->set_problem_handler([&](const QString& problem) { told << problem; });
    QCOMPARE(store->opened(), Store::Opened::unavailable);
    QVERIFY2(store->problem().startsWith(QStringLiteral("历史记录无法打开（")), qPrintable(store->problem()));
    QCOMPARE(answered(*store), QStringList());
    QCOMPARE(told, QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// The limit equals the log's current size, so the write of the 8000-character link cannot grow it.
// The add returns 0 and the handler hears once. After that the store answers every call neutrally
// without reporting again.
void HistoryStoreTest::write_failure_during_the_session()
{
    QTemporaryDir dir;
    const QString path = path_in(dir);
    std::int64_t kept = 0;
    {
        const auto store = Store::open(path);
        kept = store->add(entry_of(Kind::search, QStringLiteral("kept")));
        QVERIFY(kept > 0);
        QStringList told;
        store->set_problem_handler([&](const QString& problem) { told << problem; });
        {
            // No file of this process may grow any more: the journal cannot.
            const FileSizeLimit limit(static_cast<rlim_t>(QFileInfo(path + QStringLiteral("-wal")).size()));
            Entry big = entry_of(Kind::search, QStringLiteral("lost"));
            big.link = QString(8000, u'x');
            QCOMPARE(store->add(big), 0);
        }
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(QStringLiteral("历史记录无法保存（")), qPrintable(told[0]));
        QCOMPARE(store->problem(), told[0]);
        QCOMPARE(answered(*store), QStringList());
        QCOMPARE(told.size(), 1);
    }
    // With the limit gone, a new session finds the file fine, holding only the entry added before
    // the failure.
    const auto store = Store::open(path);
    QCOMPARE(store->opened(), Store::Opened::fine);
    QCOMPARE(ids_of(store->entries({}, 0, 10)), QList<qint64>{kept});
}

// Each round starts the writer for 1000 entries with a 200 µs pause between them, reads until 300
// ids have come or no output arrives for 10 seconds, then kills it. Ids are never reused, so the
// set gathers distinct ids across rounds.
void HistoryStoreTest::killed_writer_loses_nothing_committed()
{
    QTemporaryDir dir;
    const QString path = path_in(dir);
    std::set<qint64> printed;
    // A few rounds, so that some kill lands in the middle of a commit.
    for (int round = 0; round < 3; ++round) {
        QProcess writer;
        // The macro holds the writer program's path.
        writer.start(QStringLiteral(SONIVANE_HISTORY_WRITER), {path, QStringLiteral("1000"), QStringLiteral("200")});
        QVERIFY(writer.waitForStarted());
        int read = 0;
        while (read < 300 && writer.waitForReadyRead(10000)) {
            while (writer.canReadLine()) {
                printed.insert(writer.readLine().trimmed().toLongLong());
                ++read;
            }
        }
        writer.kill();
        QVERIFY(writer.waitForFinished());
        // kill() ends the process without a normal exit, so Qt reports a crash exit.
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        // Lines printed before the kill came are committed too.
        for (const QByteArray& line : writer.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) {
                printed.insert(line.toLongLong());
            }
        }
        QVERIFY2(read >= 300, qPrintable(QString::fromLocal8Bit(writer.readAllStandardError())));
    }
    // A line that toLongLong cannot parse would show up as 0.
    QVERIFY(!printed.count(0));

    {
        const auto store = Store::open(path);
        QCOMPARE(store->opened(), Store::Opened::fine);
        // Every printed id was returned by add(), so it must be stored with one of the writer's
        // titles.
        for (const qint64 id : printed) {
            const std::optional<Entry> entry = store->entry(id);
            QVERIFY2(entry && entry->title.startsWith(QStringLiteral("entry ")), qPrintable(QString::number(id)));
        }
        // At most the entry being printed in each round went unprinted.
        const std::int64_t stored = store->count({});
        QVERIFY(stored >= static_cast<std::int64_t>(printed.size()));
        QVERIFY(stored <= static_cast<std::int64_t>(printed.size()) + 3);
        // Every stored entry carries the singer the writer sets, so only the writer's entries are
        // in the file.
        QCOMPARE(store->count({QStringLiteral("歌手")}), stored);
    }
    const RawFile raw(path);
    // SQLite's own check must pass, and no copy was moved aside on reopening.
    QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QVERIFY(broken_copies(path).isEmpty());
}

// Runs the tests with a QCoreApplication only, without a GUI.
QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "tst_history_store.moc"
