#pragma once

#include "history/history_store.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>

namespace sonivane::ui {

class LinkVerdictLine;

// What the panels record in the history, and what they remember between
// runs. Without a store (none attached, or one that went unavailable)
// every call does nothing and every job works as without a history.
class HistoryLog : public QObject {
    Q_OBJECT

public:
    explicit HistoryLog(QObject* parent = nullptr);
    ~HistoryLog() override;

    // Takes `store`; what its opening has to tell is told through problem().
    void attach(std::unique_ptr<history::Store> store);
    // The store while it can be used, else null.
    history::Store* store() const;

    // Records `entry`; its id, or 0 when nothing was recorded.
    std::int64_t record(const history::Entry& entry);
    // From now on the verdicts that `line` shows go to the entry `id`.
    void follow(LinkVerdictLine& line, std::int64_t id);

    // The folder of the last download, empty when none is known.
    QString download_folder() const;
    void set_download_folder(const QString& folder);
    // The QQ numbers looked up, the most recent first.
    QStringList numbers() const;
    void add_number(const QString& number);

    // Tells views to read again: entries were changed or removed elsewhere.
    void notify_changed();

Q_SIGNALS:
    // Entries were recorded, changed or removed.
    void changed();
    void numbers_changed();
    // Something about the history the user should hear once.
    void problem(const QString& text);

private:
    std::unique_ptr<history::Store> m_store;
    std::map<const LinkVerdictLine*, std::int64_t> m_followed;
};

} // namespace sonivane::ui
