#pragma once

#include "desktop/browser_engine.h"
#include "text/text.h"

#include <QString>
#include <QWidget>

#include <memory>

// The embedded web browser that shows the background-music list page.
namespace sonivane::desktop {

// The browser engine itself is loaded and made the first time a page is
// shown, so start-up does not pay for it. Links are reported exactly as written in
// the page (never through a URL class, which would rewrite escapes), and no
// new window ever opens: the page's request for one raises
// new_window_requested() instead.
class BrowserView : public QWidget {
    Q_OBJECT

public:
    explicit BrowserView(QWidget* parent = nullptr);
    ~BrowserView() override;

    // Stores the address and starts showing it; returns at once. An empty
    // address shows a blank page ("about:blank"); a local file path shows
    // that file.
    void set_address(const Text& address);
    const Text& address() const { return m_address; }

    // The outer width; the page fills the view.
    void set_width(int width);

    // The last link address the page reported (the pointer went over it, it
    // got the focus, or it was clicked), exactly as written in the page and
    // resolved against the page's address; kept until the next one.
    const Text& status_text() const { return m_status_text; }

    // True once the browser engine exists.
    bool engine_created() const { return m_engine != nullptr; }

    // The widget that takes mouse and key input (for tests), or null before
    // the engine exists.
    QWidget* input_widget() const;

    // True when the last page has finished loading.
    bool page_loaded() const { return m_page_loaded; }

Q_SIGNALS:
    // The page asked for a new window (a link with a target, window.open);
    // it was not opened. `address` is the status text at that moment.
    void new_window_requested(const QString& address);

private:
    bool create_engine();
    void set_status_text(const QString& address);

    std::unique_ptr<BrowserEngine> m_engine;
    Text m_address;
    Text m_status_text;
    bool m_page_loaded = false;
};

} // namespace sonivane::desktop
