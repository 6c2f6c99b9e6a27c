/*
 * Turns a link check's verdict into the one line the user reads, and drives a label that shows it
 * under a panel. check() starts a background check on a pooled worker with a fresh cancel token,
 * and the worker posts its verdict back through a queued call that is dropped when that token was
 * cancelled meanwhile. show(), clear() and every new check() go through stop(), which cancels and
 * waits for the running worker, so at most one check runs per line and none outlives the object.
 * set_text() keeps the label, the holder's tooltip and the holder's accessible description in
 * step.
 */
#include "ui/panels/link_verdict.h"

#include "net/worker_pool.h"
#include "text/codepage.h"

#include <QEvent>

#include <chrono>

namespace sonivane::ui {

namespace {

// "812 B", "46.9 KB", "3.1 MB", "1.2 GB": binary units, as file managers here show them.
QString size_text(std::int64_t bytes)
{
    // Below 1024 the whole count is shown with no decimals, e.g. 812 gives "812 B".
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(bytes);
    }
    // The amount is divided once here and once more for each unit passed: 48,000 bytes gives
    // 46.875, so "46.9 KB"; 3,250,586 bytes gives 3174.4 KB, not under 1024, so "3.1 MB". Anything
    // from 1024 MB up leaves the loop as GB.
    double amount = static_cast<double>(bytes) / 1024;
    for (const char* unit : {"KB", "MB"}) {
        if (amount < 1024) {
            return QStringLiteral("%1 %2").arg(amount, 0, 'f', 1).arg(QLatin1String(unit));
        }
        amount /= 1024;
    }
    return QStringLiteral("%1 GB").arg(amount, 0, 'f', 1);
}

QString expiry_text(const net::LinkExpiry& expiry)
{
    // With no known time left, the warning only says the link may expire soon.
    if (!expiry.seconds_left) {
        return QStringLiteral("链接带时效签名，可能很快失效");
    }
    if (*expiry.seconds_left <= 0) {
        return QStringLiteral("链接带时效签名，已经到期");
    }
    // Seconds are rounded up to whole minutes, so 1 second left reads as 1 minute and 61 seconds
    // as 2.
    const std::int64_t minutes = (*expiry.seconds_left + 59) / 60;
    if (minutes < 120) {
        return QStringLiteral("链接带时效签名，约 %1 分钟后失效").arg(minutes);
    }
    // Hours and then days are rounded to the nearest: 150 minutes gives 180 / 60 = 3 hours; 60
    // hours gives 72 / 24 = 3 days.
    const std::int64_t hours = (minutes + 30) / 60;
    return hours < 48 ? QStringLiteral("链接带时效签名，约 %1 小时后失效").arg(hours)
                      : QStringLiteral("链接带时效签名，约 %1 天后失效").arg((hours + 12) / 24);
}

} // namespace

QString verdict_text(const net::LinkVerdict& verdict)
{
    // Broken and non-audio verdicts return at once with the checker's reason; only a playing link
    // goes on to the parts below.
    switch (verdict.state) {
    case net::LinkState::broken:
        return QStringLiteral("✗ 链接无效：") + codepage::qstring_from_text(verdict.reason);
    case net::LinkState::not_audio:
        return QStringLiteral("✗ 不是音频（") + codepage::qstring_from_text(verdict.reason) + QStringLiteral("）");
    case net::LinkState::plays:
        break;
    }
    QStringList parts{QStringLiteral("可播放")};
    // A part appears only when known: a bitrate above 0, a size or duration of 0 or more. 205
    // seconds gives "约 3:25", the seconds padded to two digits.
    if (verdict.audio.bitrate_kbps > 0) {
        parts << QStringLiteral("MP%1 %2 kbps").arg(verdict.audio.layer).arg(verdict.audio.bitrate_kbps);
    }
    if (verdict.size >= 0) {
        parts << size_text(verdict.size);
    }
    if (verdict.seconds >= 0) {
        parts
            << QStringLiteral("约 %1:%2").arg(verdict.seconds / 60).arg(verdict.seconds % 60, 2, 10, QLatin1Char('0'));
    }
    // A signed link still plays, but it is marked ⚠ instead of ✓ and its expiry is added.
    if (verdict.expiry.signed_link) {
        return QStringLiteral("⚠ ") + parts.join(QStringLiteral(" · ")) + QStringLiteral(" · ") +
               expiry_text(verdict.expiry);
    }
    return QStringLiteral("✓ ") + parts.join(QStringLiteral(" · "));
}

// As the label's child this object goes with the label. The holder's own description is saved
// before any verdict replaces it, and the filter on the panel lets the line follow the panel's
// showing and hiding.
LinkVerdictLine::LinkVerdictLine(QLabel& line, QWidget& panel, QWidget& holder)
    : QObject(&line), m_line(&line), m_panel(&panel), m_holder(&holder), m_description(holder.accessibleDescription())
{
    m_line->hide();
    panel.installEventFilter(this);
}

LinkVerdictLine::~LinkVerdictLine()
{
    stop();
}

void LinkVerdictLine::check(const Text& link)
{
    // When checking is off or the text is no checkable link, the line is only emptied, which also
    // stops a running check.
    if (!m_checking || !net::is_checkable_link(link)) {
        clear();
        return;
    }
    // The old worker is stopped before the token is replaced; each worker and its posted call keep
    // the token they were started with.
    stop();
    m_cancel = platform::CancelToken();
    set_text(QStringLiteral("… 正在检查链接能否播放"));
    // The worker reports through a queued call on this object, which waits
    // for the worker before it goes (stop()).
    m_worker = net::start_worker(
        [this, link, cancel = m_cancel] {
            net::LinkVerdict verdict = net::check_link(link, cancel);
            // A check cancelled meanwhile (a newer one began) says nothing.
            QMetaObject::invokeMethod(
                this,
                [this, cancel, verdict = std::move(verdict)] {
                    // A call posted just before stop() cancelled its check can still arrive; its
                    // own token tells it to say nothing.
                    if (!cancel.cancelled()) {
                        show(verdict);
                    }
                },
                Qt::QueuedConnection);
        },
        m_cancel);
}

void LinkVerdictLine::show(const net::LinkVerdict& verdict)
{
    // When this runs from the worker's posted call, stop() releases that already finished worker,
    // so the next check starts with none.
    stop();
    set_text(verdict_text(verdict));
    Q_EMIT shown();
}

void LinkVerdictLine::clear()
{
    stop();
    set_text(QString());
}

bool LinkVerdictLine::eventFilter(QObject* watched, QEvent* event)
{
    // The current text is applied again so that its visibility is decided anew against the
    // panel's; the event is never consumed.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        set_text(m_line->text());
    }
    return QObject::eventFilter(watched, event);
}

void LinkVerdictLine::stop()
{
    if (!m_worker) {
        return;
    }
    m_cancel.cancel();
    // Waits with no limit, a second at a time; only then is the worker released, so none is left
    // to post to a freed object.
    while (!m_worker->wait_finished(std::chrono::seconds(1))) {
    }
    net::release_worker(m_worker);
    m_worker.reset();
}

void LinkVerdictLine::set_text(const QString& text)
{
    // Any of the three widgets may already be gone, and then nothing is changed.
    if (!m_line || !m_panel || !m_holder) {
        return;
    }
    m_line->setText(text);
    m_line->setAccessibleName(text);
    // The line shows only with text and while the panel is visible; raise() keeps it above its
    // siblings.
    m_line->setVisible(!text.isEmpty() && m_panel->isVisible());
    m_line->raise();
    m_holder->setToolTip(text);
    // With no verdict the holder says again what it said before.
    m_holder->setAccessibleDescription(text.isEmpty() ? m_description : text);
}

} // namespace sonivane::ui
