#include "history/history_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <span>
#include <utility>

namespace sonivane::history {

namespace {

// SQLite's primary result codes that the store tells apart.
constexpr int sqlite_perm = 3;
constexpr int sqlite_busy = 5;
constexpr int sqlite_locked = 6;
constexpr int sqlite_readonly = 8;
constexpr int sqlite_ioerr = 10;
constexpr int sqlite_corrupt = 11;
constexpr int sqlite_full = 13;
constexpr int sqlite_cantopen = 14;
constexpr int sqlite_auth = 23;
constexpr int sqlite_notadb = 26;

constexpr int busy_timeout_ms = 5000;
constexpr int numbers_kept = 200;
// Enough to keep the search text of 100,000 entries in memory, so that a
// filter reads no file.
constexpr int cache_kib = 32 * 1024;
// Up to this many matches a page is sorted from the matches themselves;
// beyond, the sort index is walked and each entry looked up among them.
constexpr std::int64_t few_matches = 4096;

// Version 1: the entries with their sort indexes and search text, the
// numbers looked up and the named values. AUTOINCREMENT keeps an id from
// being given again after the newest entries are removed, so a late
// verdict for a removed entry cannot land on a new one. Each index ends in
// (time DESC, id DESC) so that ties come newest first; kind and verdict
// hold few distinct values, so each has an index per direction, while
// titles and links tie rarely and sort the few ties of the other direction.
// The filter's text (search_text()) sits in a table of its own under the
// entry's id, so that a filter reads it alone and not the whole rows.
constexpr const char* version_1[] = {
    "CREATE TABLE entries ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " kind INTEGER NOT NULL,"
    " time INTEGER NOT NULL,"
    " title TEXT NOT NULL,"
    " singer TEXT NOT NULL,"
    " number TEXT NOT NULL,"
    " link TEXT NOT NULL,"
    " verdict TEXT NOT NULL,"
    " path TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL,"
    " key TEXT NOT NULL,"
    " ok INTEGER NOT NULL,"
    " outcome TEXT NOT NULL)",
    "CREATE TABLE search (id INTEGER PRIMARY KEY, text TEXT NOT NULL)",
    "CREATE INDEX entries_by_time ON entries (time, id)",
    "CREATE INDEX entries_by_kind_up ON entries (kind, time DESC, id DESC)",
    "CREATE INDEX entries_by_kind_down ON entries (kind, time, id)",
    "CREATE INDEX entries_by_verdict_up ON entries (verdict, time DESC, id DESC)",
    "CREATE INDEX entries_by_verdict_down ON entries (verdict, time, id)",
    "CREATE INDEX entries_by_title ON entries (title COLLATE NOCASE, time DESC, id DESC)",
    "CREATE INDEX entries_by_link ON entries (link, time DESC, id DESC)",
    "CREATE INDEX uploads_by_file ON entries (sha256, size, time) WHERE kind = 3",
    "CREATE TABLE numbers (number TEXT PRIMARY KEY, time INTEGER NOT NULL)",
    "CREATE TABLE \"values\" (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

// The steps from an empty file on: step i takes a file of version i to
// version i + 1. A new version appends a step and never edits an old one.
constexpr std::span<const char* const> migrations[] = {version_1};
constexpr int known_version = static_cast<int>(std::size(migrations));

constexpr char entry_columns[] = "id, kind, time, title, singer, number, link, verdict, path, size, sha256, key, ok, "
                                 "outcome";

QString sql(const char* text)
{
    return QString::fromLatin1(text);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The columns are NOT NULL, and Qt binds a null QString as NULL.
QString stored(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The filter looks in one lower-cased text of the searched fields, kept
// apart by a control character no typed filter holds, so that no match
// spans two fields.
QString search_text(const Entry& entry)
{
    const QChar apart(0x1F);
    return (entry.title + apart + entry.singer + apart + entry.number + apart + entry.link).toLower();
}

// The filter as a LIKE operand whose %, _ and \ stand for themselves.
QString like_operand(const QString& filter)
{
    QString operand;
    for (const QChar c : filter.toLower()) {
        if (c == u'\\' || c == u'%' || c == u'_') {
            operand += u'\\';
        }
        operand += c;
    }
    return operand;
}

QString order_by(Column column, bool ascending)
{
    const QString direction = ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    switch (column) {
    case Column::kind:
        return QStringLiteral("kind %1, time DESC, id DESC").arg(direction);
    case Column::title:
        return QStringLiteral("title COLLATE NOCASE %1, time DESC, id DESC").arg(direction);
    case Column::link:
        return QStringLiteral("link %1, time DESC, id DESC").arg(direction);
    case Column::verdict:
        return QStringLiteral("verdict %1, time DESC, id DESC").arg(direction);
    case Column::time:
        break;
    }
    return QStringLiteral("time %1, id DESC").arg(direction);
}

// A page of entries; the filter's matches are in temp.matches. The page's
// ids are found in the sort index alone where it can be, so that only the
// page's own rows are read however deep the page lies.
QString page_query(const Query& query, std::int64_t matches)
{
    const QString columns = sql(entry_columns);
    const QString order = order_by(query.sort, query.ascending);
    if (query.filter.isEmpty()) {
        return QStringLiteral(
                   "SELECT %1 FROM entries WHERE id IN (SELECT id FROM entries ORDER BY %2 LIMIT ? OFFSET ?) "
                   "ORDER BY %2")
            .arg(columns, order);
    }
    if (matches <= few_matches) {
        return QStringLiteral("SELECT %1 FROM entries WHERE id IN (SELECT id FROM temp.matches) ORDER BY %2 "
                              "LIMIT ? OFFSET ?")
            .arg(columns, order);
    }
    // The + keeps SQLite from looking each match up by its id.
    return QStringLiteral("SELECT %1 FROM entries WHERE id IN (SELECT id FROM entries WHERE +id IN (SELECT id FROM "
                          "temp.matches) ORDER BY %2 LIMIT ? OFFSET ?) ORDER BY %2")
        .arg(columns, order);
}

Entry entry_from(const QSqlQuery& row)
{
    Entry entry;
    entry.id = row.value(0).toLongLong();
    entry.kind = static_cast<Kind>(row.value(1).toInt());
    entry.time = row.value(2).toLongLong();
    entry.title = row.value(3).toString();
    entry.singer = row.value(4).toString();
    entry.number = row.value(5).toString();
    entry.link = row.value(6).toString();
    entry.verdict = row.value(7).toString();
    entry.path = row.value(8).toString();
    entry.size = row.value(9).toLongLong();
    entry.sha256 = row.value(10).toString();
    entry.key = row.value(11).toString();
    entry.ok = row.value(12).toInt() != 0;
    entry.outcome = row.value(13).toString();
    return entry;
}

bool known_kind(Kind kind)
{
    return kind == Kind::search || kind == Kind::pick || kind == Kind::upload || kind == Kind::download;
}

// SQLite's primary result code of a failed statement; -1 when there is none.
int result_code(const QSqlError& error)
{
    bool is_number = false;
    const int code = error.nativeErrorCode().toInt(&is_number);
    return is_number ? (code & 0xFF) : -1;
}

bool is_damage(int code)
{
    return code == sqlite_corrupt || code == sqlite_notadb;
}

// What went wrong, in the words the user reads.
QString cause_of(int code)
{
    switch (code) {
    case sqlite_full:
        return QStringLiteral("磁盘已满");
    case sqlite_readonly:
        return QStringLiteral("文件只读");
    case sqlite_perm:
    case sqlite_auth:
        return QStringLiteral("没有权限");
    case sqlite_cantopen:
        return QStringLiteral("文件打不开");
    case sqlite_ioerr:
        return QStringLiteral("读写出错");
    case sqlite_busy:
    case sqlite_locked:
        return QStringLiteral("文件被另一个程序占用");
    case sqlite_corrupt:
    case sqlite_notadb:
        return QStringLiteral("文件已损坏");
    case -1:
        return QStringLiteral("SQLite 出错");
    default:
        return QStringLiteral("SQLite 错误 %1").arg(code);
    }
}

QString cannot_open(const QString& cause)
{
    return QStringLiteral("历史记录无法打开（%1），本次运行不记录历史").arg(cause);
}

} // namespace

struct Store::Impl {
    // How setting up a connected file went.
    enum class SetUp { done, newer, damaged, failed };

    QString path;
    QString connection_name;
    QSqlDatabase database;
    // Prepared statements by their text; they go before the connection.
    std::map<QString, QSqlQuery> statements;

    Opened opened = Opened::unavailable;
    bool available = false;
    bool moved_aside_once = false;
    QString moved_aside_to;
    QString problem;
    std::function<void(const QString&)> problem_handler;

    // The first failure of the running call, dealt with when its statements
    // are done, so that no statement is dropped while the call holds it.
    std::optional<int> failure;
    bool writing = false;
    std::vector<QString> untold;

    // The filter whose matches temp.matches holds, how many there are and
    // the file's data_version then: a commit of another program changes it,
    // and this store's own changes forget the matches.
    std::optional<QString> matched_filter;
    std::int64_t matched = 0;
    std::int64_t matched_version = 0;

    ~Impl() { disconnect(); }

    void start();
    void start_anew();
    SetUp set_up(QString& cause);
    bool make_file(QString& cause) const;
    bool connect(QString& cause);
    void disconnect();
    bool move_aside(QString& cause);

    // One statement of the set-up, with its first value; the result code
    // when it fails.
    std::optional<QVariant> set_up_statement(const QString& text, int& code);

    QSqlQuery* statement(const QString& text);
    QSqlQuery* run(const QString& text, const QVariantList& values = {});
    void note(const QSqlError& error);
    void resolve();
    bool match(const QString& filter);

    // Runs `text` with `values` and hands each row to `each`; false when a
    // row could not be read. The statement is reset afterwards, which ends
    // its read transaction.
    template <typename Each> bool read(const QString& text, const QVariantList& values, Each each)
    {
        QSqlQuery* query = run(text, values);
        if (!query) {
            return false;
        }
        while (query->next()) {
            each(*query);
        }
        const QSqlError error = query->lastError();
        query->finish();
        if (error.isValid()) {
            note(error);
            return false;
        }
        return true;
    }

    // Runs `steps` in one transaction, committed when they all succeed.
    template <typename Steps> bool transaction(Steps steps)
    {
        matched_filter.reset();
        if (!run(sql("BEGIN IMMEDIATE"))) {
            return false;
        }
        if (steps() && run(sql("COMMIT"))) {
            return true;
        }
        // SQLite may have rolled back already, so the outcome says nothing.
        QSqlQuery(database).exec(sql("ROLLBACK"));
        return false;
    }

    // Runs `op`, deals with a failure it met and tells the problem handler.
    // When the failure was damage and a new file took the old one's place,
    // `op` runs once more on the new file, so that an entry being added is
    // not lost with the damaged file.
    template <typename Op> auto call(bool writes, Op op) -> decltype(op())
    {
        writing = writes;
        auto result = op();
        if (failure) {
            const bool was_damage = is_damage(*failure);
            resolve();
            if (was_damage && available) {
                result = op();
                if (failure) {
                    resolve();
                }
            }
        }
        tell();
        return result;
    }

    void tell()
    {
        const std::vector<QString> problems = std::exchange(untold, {});
        for (const QString& text : problems) {
            if (problem_handler) {
                problem_handler(text);
            }
        }
    }
};

std::unique_ptr<Store> Store::open(const QString& path)
{
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->start();
    return std::unique_ptr<Store>(new Store(std::move(impl)));
}

Store::Store(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

Store::~Store() = default;

void Store::Impl::start()
{
    QString cause;
    switch (set_up(cause)) {
    case SetUp::done:
        opened = Opened::fine;
        available = true;
        return;
    case SetUp::newer:
        disconnect();
        problem = QStringLiteral("历史记录是较新版本的程序建立的，本次运行不读取也不记录历史");
        return;
    case SetUp::damaged:
        disconnect();
        start_anew();
        return;
    case SetUp::failed:
        disconnect();
        problem = cannot_open(cause);
        return;
    }
}

// Moves the damaged file aside and sets up a new one in its place; once a
// session, so that a disk that keeps damaging files does not fill up with
// moved copies.
void Store::Impl::start_anew()
{
    moved_aside_once = true;
    available = false;
    opened = Opened::unavailable;
    QString cause;
    if (!move_aside(cause)) {
        problem = QStringLiteral("历史记录已损坏，且无法另存（%1），本次运行不记录历史").arg(cause);
        return;
    }
    if (set_up(cause) != SetUp::done) {
        disconnect();
        problem = QStringLiteral("历史记录已损坏，已另存为 %1；新的一份无法建立（%2），本次运行不记录历史")
                      .arg(native(moved_aside_to), cause);
        return;
    }
    opened = Opened::moved_aside;
    available = true;
    problem = QStringLiteral("历史记录已损坏，已另存为 %1，并新建了一份").arg(native(moved_aside_to));
}

Store::Impl::SetUp Store::Impl::set_up(QString& cause)
{
    if (!make_file(cause) || !connect(cause)) {
        return SetUp::failed;
    }
    int code = 0;
    const auto failed = [&] {
        cause = cause_of(code);
        return is_damage(code) ? SetUp::damaged : SetUp::failed;
    };

    // A newer program's file is read and nothing more: not even its journal mode changes.
    const auto version = set_up_statement(sql("PRAGMA user_version"), code);
    if (!version) {
        return failed();
    }
    if (version->toInt() > known_version) {
        return SetUp::newer;
    }
    if (version->toInt() < 0) {
        cause = QStringLiteral("文件的版本无法识别");
        return SetUp::failed;
    }
    // WAL with synchronous NORMAL loses nothing committed when the process
    // dies; only a power loss may take the last commits back.
    if (!set_up_statement(sql("PRAGMA journal_mode = WAL"), code) ||
        !set_up_statement(sql("PRAGMA synchronous = NORMAL"), code) ||
        !set_up_statement(QStringLiteral("PRAGMA cache_size = -%1").arg(cache_kib), code) ||
        !set_up_statement(sql("PRAGMA temp_store = MEMORY"), code)) {
        return failed();
    }

    // Each step in a transaction of its own that reads the version again,
    // so that two programs opening a new file at once migrate it once.
    for (int from = version->toInt(); from < known_version;) {
        if (!set_up_statement(sql("BEGIN IMMEDIATE"), code)) {
            return failed();
        }
        const auto current = set_up_statement(sql("PRAGMA user_version"), code);
        bool stepped = current.has_value();
        from = stepped ? current->toInt() : from;
        if (stepped && (from < 0 || from >= known_version)) {
            int ignored = 0;
            set_up_statement(sql("ROLLBACK"), ignored);
            if (from < 0) {
                cause = QStringLiteral("文件的版本无法识别");
                return SetUp::failed;
            }
            if (from > known_version) {
                return SetUp::newer;
            }
            break;
        }
        for (std::size_t i = 0; stepped && i < migrations[from].size(); ++i) {
            stepped = set_up_statement(sql(migrations[from][i]), code).has_value();
        }
        stepped = stepped && set_up_statement(QStringLiteral("PRAGMA user_version = %1").arg(from + 1), code) &&
                  set_up_statement(sql("COMMIT"), code);
        if (!stepped) {
            int ignored = 0;
            set_up_statement(sql("ROLLBACK"), ignored);
            return failed();
        }
        ++from;
    }

    // Reads every page of the entries' table, the part that holds what the
    // user would lose (a full integrity check costs too much at each start).
    if (!set_up_statement(sql("SELECT count(*) FROM entries NOT INDEXED"), code) ||
        !set_up_statement(sql("CREATE TEMP TABLE matches (id INTEGER PRIMARY KEY)"), code)) {
        return failed();
    }
    return SetUp::done;
}

// The folder (0700) and the file (0600) are made here, so that neither is
// ever readable by others, not even for a moment.
bool Store::Impl::make_file(QString& cause) const
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir()) {
        const bool made = QDir().mkpath(QFileInfo(folder).absolutePath()) &&
                          QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!made) {
            cause = QStringLiteral("无法建立文件夹 %1").arg(native(folder));
            return false;
        }
    }
    if (file.exists()) {
        if (!file.isFile()) {
            cause = QStringLiteral("%1 不是文件").arg(native(path));
            return false;
        }
        return true;
    }
    QFile created(path);
    if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) &&
        !QFileInfo(path).isFile()) {
        cause = QStringLiteral("无法建立文件 %1").arg(native(path));
        return false;
    }
    return true;
}

bool Store::Impl::connect(QString& cause)
{
    static std::atomic<int> connections = 0;
    connection_name = QStringLiteral("sonivane-history-%1").arg(++connections);
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_name);
    if (!database.isValid()) {
        cause = QStringLiteral("缺少 SQLite 驱动");
        return false;
    }
    database.setDatabaseName(path);
    database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busy_timeout_ms));
    if (!database.open()) {
        cause = cause_of(result_code(database.lastError()));
        return false;
    }
    return true;
}

// Qt removes a connection only once no handle to it is left.
void Store::Impl::disconnect()
{
    matched_filter.reset();
    statements.clear();
    database.close();
    database = QSqlDatabase();
    if (!connection_name.isEmpty()) {
        QSqlDatabase::removeDatabase(connection_name);
        connection_name.clear();
    }
}

// To <path>.broken-<local time>, with -2, -3… when that name is taken; the
// journal files go along under the new name, and one that cannot go is
// deleted, since SQLite would replay it onto the new file.
bool Store::Impl::move_aside(QString& cause)
{
    const auto taken = [](const QString& name) {
        return QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-wal")) ||
               QFileInfo::exists(name + QStringLiteral("-shm"));
    };
    const QString base =
        path + QStringLiteral(".broken-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; taken(target); ++n) {
        target = base + u'-' + QString::number(n);
    }
    if (!QFile::rename(path, target)) {
        cause = QStringLiteral("无法移动 %1").arg(native(path));
        return false;
    }
    moved_aside_to = target;
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QString journal = path + suffix;
        if (QFileInfo::exists(journal) && !QFile::rename(journal, target + suffix) && !QFile::remove(journal)) {
            cause = QStringLiteral("无法移动 %1").arg(native(journal));
            return false;
        }
    }
    return true;
}

std::optional<QVariant> Store::Impl::set_up_statement(const QString& text, int& code)
{
    QSqlQuery query(database);
    if (!query.exec(text)) {
        code = result_code(query.lastError());
        return std::nullopt;
    }
    QVariant first;
    if (query.next()) {
        first = query.value(0);
    }
    if (query.lastError().isValid()) {
        code = result_code(query.lastError());
        return std::nullopt;
    }
    return first;
}

// The cached statement for `text`, prepared on first use; nullptr when the
// store is unavailable or the statement cannot be prepared.
QSqlQuery* Store::Impl::statement(const QString& text)
{
    if (!available || failure) {
        return nullptr;
    }
    if (const auto found = statements.find(text); found != statements.end()) {
        return &found->second;
    }
    QSqlQuery query(database);
    query.setForwardOnly(true);
    if (!query.prepare(text)) {
        note(query.lastError());
        return nullptr;
    }
    return &statements.emplace(text, std::move(query)).first->second;
}

// Runs the cached statement `text` with `values` bound in order; nullptr
// when it failed.
QSqlQuery* Store::Impl::run(const QString& text, const QVariantList& values)
{
    QSqlQuery* query = statement(text);
    if (!query) {
        return nullptr;
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        query->bindValue(static_cast<int>(i), values[i]);
    }
    if (!query->exec()) {
        note(query->lastError());
        return nullptr;
    }
    return query;
}

void Store::Impl::note(const QSqlError& error)
{
    if (!failure) {
        failure = result_code(error);
    }
}

// Fills temp.matches with the ids of the entries that `filter` matches,
// unless it holds them already. A filter that holds the one before (a
// letter typed) only thins out the matches it has when they are few, so
// that such a keystroke reads what the one before found rather than the
// whole history; looking up many rows one by one costs more than a scan.
bool Store::Impl::match(const QString& filter)
{
    std::int64_t version = -1;
    if (!read(sql("PRAGMA data_version"), {}, [&](const QSqlQuery& row) { version = row.value(0).toLongLong(); })) {
        return false;
    }
    if (matched_filter == filter && matched_version == version) {
        return true;
    }
    constexpr std::int64_t thinning_limit = 20000;
    if (matched_filter && matched_version == version && !matched_filter->isEmpty() && matched <= thinning_limit &&
        filter.toLower().contains(matched_filter->toLower())) {
        matched_filter.reset();
        const QSqlQuery* thin = run(sql("DELETE FROM temp.matches WHERE (SELECT text FROM search WHERE search.id = "
                                        "matches.id) NOT LIKE '%' || ? || '%' ESCAPE '\\'"),
                                    {like_operand(filter)});
        if (!thin) {
            return false;
        }
        matched -= thin->numRowsAffected();
        matched_filter = filter;
        return true;
    }
    matched_filter.reset();
    if (!run(sql("DELETE FROM temp.matches"))) {
        return false;
    }
    const QSqlQuery* fill =
        run(sql("INSERT INTO temp.matches SELECT id FROM search WHERE text LIKE '%' || ? || '%' ESCAPE '\\'"),
            {like_operand(filter)});
    if (!fill) {
        return false;
    }
    matched = fill->numRowsAffected();
    matched_filter = filter;
    matched_version = version;
    return true;
}

// Damage found for the first time: the file is moved aside and started anew.
// Any other failure ends the history for this session, since a store that
// keeps failing would only say so again at every call.
void Store::Impl::resolve()
{
    const int code = *failure;
    failure.reset();
    disconnect();
    available = false;
    if (is_damage(code) && !moved_aside_once) {
        start_anew();
    } else if (writing) {
        problem = QStringLiteral("历史记录无法保存（%1），本次运行不再记录").arg(cause_of(code));
    } else {
        problem = QStringLiteral("历史记录无法读取（%1），本次运行不再记录").arg(cause_of(code));
    }
    untold.push_back(problem);
}

Store::Opened Store::opened() const
{
    return m_impl->opened;
}

bool Store::available() const
{
    return m_impl->available;
}

QString Store::moved_aside_to() const
{
    return m_impl->moved_aside_to;
}

QString Store::problem() const
{
    return m_impl->problem;
}

void Store::set_problem_handler(std::function<void(const QString&)> handler)
{
    m_impl->problem_handler = std::move(handler);
}

std::int64_t Store::add(Entry entry)
{
    if (!known_kind(entry.kind)) {
        return 0;
    }
    if (entry.time == 0) {
        entry.time = QDateTime::currentMSecsSinceEpoch();
    }
    return m_impl->call(true, [&]() -> std::int64_t {
        std::int64_t id = 0;
        const bool added = m_impl->transaction([&] {
            const QSqlQuery* insert = m_impl->run(
                sql("INSERT INTO entries (kind, time, title, singer, number, link, verdict, path, size, sha256, key, "
                    "ok, outcome) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {static_cast<int>(entry.kind), static_cast<qint64>(entry.time), stored(entry.title),
                 stored(entry.singer), stored(entry.number), stored(entry.link), stored(entry.verdict),
                 stored(entry.path), static_cast<qint64>(entry.size), stored(entry.sha256), stored(entry.key),
                 entry.ok ? 1 : 0, stored(entry.outcome)});
            if (!insert) {
                return false;
            }
            id = insert->lastInsertId().toLongLong();
            return m_impl->run(sql("INSERT INTO search (id, text) VALUES (?, ?)"),
                               {static_cast<qint64>(id), search_text(entry)}) != nullptr;
        });
        return added ? id : 0;
    });
}

bool Store::set_verdict(std::int64_t id, const QString& verdict)
{
    return m_impl->call(true, [&] {
        const QSqlQuery* update =
            m_impl->run(sql("UPDATE entries SET verdict = ? WHERE id = ?"), {stored(verdict), static_cast<qint64>(id)});
        return update && update->numRowsAffected() > 0;
    });
}

std::optional<Entry> Store::entry(std::int64_t id) const
{
    return m_impl->call(false, [&]() -> std::optional<Entry> {
        std::optional<Entry> found;
        const bool read =
            m_impl->read(QStringLiteral("SELECT %1 FROM entries WHERE id = ?").arg(sql(entry_columns)),
                         {static_cast<qint64>(id)}, [&](const QSqlQuery& row) { found = entry_from(row); });
        return read ? found : std::nullopt;
    });
}

std::vector<Entry> Store::entries(const Query& query, std::int64_t offset, std::int64_t limit) const
{
    if (limit <= 0) {
        return {};
    }
    offset = std::max<std::int64_t>(offset, 0);
    return m_impl->call(false, [&] {
        std::vector<Entry> found;
        if (!query.filter.isEmpty() && (!m_impl->match(query.filter) || m_impl->matched == 0)) {
            return found;
        }
        const bool read =
            m_impl->read(page_query(query, m_impl->matched), {static_cast<qint64>(limit), static_cast<qint64>(offset)},
                         [&](const QSqlQuery& row) { found.push_back(entry_from(row)); });
        if (!read) {
            found.clear();
        }
        return found;
    });
}

std::int64_t Store::count(const Query& query) const
{
    return m_impl->call(false, [&]() -> std::int64_t {
        if (!query.filter.isEmpty()) {
            return m_impl->match(query.filter) ? m_impl->matched : 0;
        }
        std::int64_t counted = 0;
        const bool read = m_impl->read(sql("SELECT count(*) FROM entries"), {},
                                       [&](const QSqlQuery& row) { counted = row.value(0).toLongLong(); });
        return read ? counted : 0;
    });
}

std::optional<Entry> Store::earlier_upload(std::int64_t size, const QString& sha256) const
{
    if (size < 0 || sha256.isEmpty()) {
        return std::nullopt;
    }
    return m_impl->call(false, [&]() -> std::optional<Entry> {
        // `kind = 3` is written out so that the uploads' partial index applies.
        std::optional<Entry> found;
        const bool read = m_impl->read(QStringLiteral("SELECT %1 FROM entries WHERE kind = 3 AND ok = 1 AND sha256 = ? "
                                                      "AND size = ? ORDER BY time DESC, id DESC LIMIT 1")
                                           .arg(sql(entry_columns)),
                                       {sha256.toLower(), static_cast<qint64>(size)},
                                       [&](const QSqlQuery& row) { found = entry_from(row); });
        return read ? found : std::nullopt;
    });
}

bool Store::remove(const std::vector<std::int64_t>& ids)
{
    if (!m_impl->available) {
        return false;
    }
    if (ids.empty()) {
        return true;
    }
    // One statement a table over a JSON list of the ids, in one transaction.
    QJsonArray list;
    for (const std::int64_t id : ids) {
        list.append(static_cast<qint64>(id));
    }
    const QString json = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    return m_impl->call(true, [&] {
        return m_impl->transaction([&] {
            return m_impl->run(sql("DELETE FROM search WHERE id IN (SELECT value FROM json_each(?))"), {json}) &&
                   m_impl->run(sql("DELETE FROM entries WHERE id IN (SELECT value FROM json_each(?))"), {json});
        });
    });
}

bool Store::clear()
{
    return m_impl->call(true, [&] {
        return m_impl->transaction(
            [&] { return m_impl->run(sql("DELETE FROM search")) && m_impl->run(sql("DELETE FROM entries")); });
    });
}

QString Store::value(const QString& name) const
{
    return m_impl->call(false, [&] {
        QString found;
        const bool read = m_impl->read(sql("SELECT value FROM \"values\" WHERE name = ?"), {stored(name)},
                                       [&](const QSqlQuery& row) { found = row.value(0).toString(); });
        return read ? found : QString();
    });
}

bool Store::set_value(const QString& name, const QString& value)
{
    return m_impl->call(true, [&] {
        return m_impl->run(sql("INSERT INTO \"values\" (name, value) VALUES (?, ?) "
                               "ON CONFLICT (name) DO UPDATE SET value = excluded.value"),
                           {stored(name), stored(value)}) != nullptr;
    });
}

QStringList Store::numbers() const
{
    return m_impl->call(false, [&] {
        QStringList found;
        const bool read =
            m_impl->read(QStringLiteral("SELECT number FROM numbers ORDER BY time DESC LIMIT %1").arg(numbers_kept), {},
                         [&](const QSqlQuery& row) { found.append(row.value(0).toString()); });
        return read ? found : QStringList();
    });
}

bool Store::add_number(const QString& number)
{
    if (number.isEmpty()) {
        return false;
    }
    return m_impl->call(true, [&] {
        // The time only orders the list, so it always moves past the latest
        // one: two numbers added in one millisecond, or after the clock was
        // set back, still come most recent first.
        return m_impl->run(sql("INSERT INTO numbers (number, time) VALUES (?, max(?, (SELECT coalesce(max(time), 0) "
                               "+ 1 FROM numbers))) ON CONFLICT (number) DO UPDATE SET time = excluded.time"),
                           {number, static_cast<qint64>(QDateTime::currentMSecsSinceEpoch())}) &&
               m_impl->run(QStringLiteral("DELETE FROM numbers WHERE number NOT IN (SELECT number FROM numbers "
                                          "ORDER BY time DESC LIMIT %1)")
                               .arg(numbers_kept));
    });
}

QString default_path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history.sqlite");
}

} // namespace sonivane::history
