#pragma once

#include "net/link_check.h"
#include "platform/transfer.h"
#include "text/text.h"

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace sonivane::net {
class PooledWorker;
} // namespace sonivane::net

namespace sonivane::ui {

// The verdict as the user reads it: "✓ 可播放 · MP3 128 kbps · 3.2 MB · 约 3:25",
// "✗ 链接无效：服务器返回 404", "✗ 不是音频（网页）", "⚠ … 链接带时效签名，约 20
// 分钟后失效".
QString verdict_text(const net::LinkVerdict& verdict);

// A panel's line for the verdict on the link it hands out, shown under the
// panel while the panel is, with the verdict also as the link holder's
// tooltip and accessible description. The check runs in the background and
// never holds the window; a new one cancels the one before.
class LinkVerdictLine : public QObject {
    Q_OBJECT

public:
    // `line` shows the verdict; `panel` is the panel it belongs to; `holder`
    // is the control that shows the link.
    LinkVerdictLine(QLabel& line, QWidget& panel, QWidget& holder);
    ~LinkVerdictLine() override;

    // Cancels any check and checks `link`; what is not a link at all only
    // empties the line.
    void check(const Text& link);
    // Shows a verdict reached elsewhere (cancelling any check).
    void show(const net::LinkVerdict& verdict);
    // Cancels any check and empties the line.
    void clear();
    // The line's text: the verdict once shown().
    QString text() const { return m_line ? m_line->text() : QString(); }

    // Off: check() only empties the line, so that a measurement can tell
    // what starting a check costs the handler that hands out the link.
    void set_checking(bool on) { m_checking = on; }

Q_SIGNALS:
    // A verdict is shown.
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stop();
    void set_text(const QString& text);

    QPointer<QLabel> m_line;
    QPointer<QWidget> m_panel;
    QPointer<QWidget> m_holder;
    QString m_description; // the holder's own accessible description
    platform::CancelToken m_cancel;
    std::shared_ptr<net::PooledWorker> m_worker;
    bool m_checking = true;
};

} // namespace sonivane::ui
