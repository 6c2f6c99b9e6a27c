/*
 * Wraps an optional history store so the rest of the interface can record entries, keep link
 * verdicts and remember numbers and the download folder without checking for a store: each call
 * goes through store(), which gives null when none is attached or it is unavailable, and the call
 * then does nothing or returns an empty value or 0. Entry and number writes that succeed are
 * announced through changed or numbers_changed, and the store's problems through problem.
 */
#include "ui/panels/history_log.h"

#include "ui/panels/link_verdict.h"

namespace sonivane::ui {

namespace {

const QString download_folder_name = QStringLiteral("download_folder");

} // namespace

HistoryLog::HistoryLog(QObject* parent) : QObject(parent) {}

HistoryLog::~HistoryLog() = default;

void HistoryLog::attach(std::unique_ptr<history::Store> store)
{
    m_store = std::move(store);
    if (!m_store) {
        return;
    }
    // Later problems the store reports come out through this object's problem signal.
    m_store->set_problem_handler([this](const QString& text) { Q_EMIT problem(text); });
    if (m_store->opened() != history::Store::Opened::fine) {
        Q_EMIT problem(m_store->problem());
    }
    // Sent even when the store failed to open, so views built on it read again.
    Q_EMIT changed();
    Q_EMIT numbers_changed();
}

history::Store* HistoryLog::store() const
{
    return m_store && m_store->available() ? m_store.get() : nullptr;
}

std::int64_t HistoryLog::record(const history::Entry& entry)
{
    history::Store* s = store();
    // An id of 0 means nothing was stored, either because there is no usable store or because add
    // returned 0; no change is announced then.
    const std::int64_t id = s != nullptr ? s->add(entry) : 0;
    if (id != 0) {
        Q_EMIT changed();
    }
    return id;
}

void HistoryLog::follow(LinkVerdictLine& line, std::int64_t id)
{
    // Following a line again only replaces its id; the connections below are made once per line,
    // so one shown signal writes one verdict.
    const bool first = m_followed.find(&line) == m_followed.end();
    m_followed[&line] = id;
    if (!first) {
        return;
    }
    connect(&line, &LinkVerdictLine::shown, this, [this, &line] {
        history::Store* s = store();
        // The id is read when the line shows, so the verdict goes to the entry given by the latest
        // follow call, and an id of 0 writes nothing.
        const std::int64_t entry = m_followed[&line];
        if (s != nullptr && entry != 0 && s->set_verdict(entry, line.text())) {
            Q_EMIT changed();
        }
    });
    // The line is dropped from the map when it is destroyed, so no stale pointer stays as a key.
    connect(&line, &QObject::destroyed, this, [this, &line] { m_followed.erase(&line); });
}

QString HistoryLog::download_folder() const
{
    history::Store* s = store();
    return s != nullptr ? s->value(download_folder_name) : QString();
}

void HistoryLog::set_download_folder(const QString& folder)
{
    if (history::Store* s = store()) {
        s->set_value(download_folder_name, folder);
    }
}

QStringList HistoryLog::numbers() const
{
    history::Store* s = store();
    return s != nullptr ? s->numbers() : QStringList();
}

void HistoryLog::add_number(const QString& number)
{
    history::Store* s = store();
    if (s != nullptr && s->add_number(number)) {
        Q_EMIT numbers_changed();
    }
}

void HistoryLog::notify_changed()
{
    Q_EMIT changed();
}

} // namespace sonivane::ui
