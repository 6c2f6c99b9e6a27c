#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

// The boundary between the browser view and the browser engine, which
// lives in a module of its own (sonivane_browser) that is loaded the first
// time a page is shown: the engine's libraries are large, and start-up
// does not pay for them. Plain C++ and Qt types only.
namespace sonivane::desktop {

// What the engine reports, on the window thread.
struct BrowserEngineHooks {
    // A link address exactly as written in the page, resolved against the
    // page's address without re-escaping.
    std::function<void(const QString& address)> link_reported;
    // The page asked for a new window; none was opened.
    std::function<void()> new_window_requested;
    std::function<void(bool ok)> load_finished;
};

class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;
    // The widget that shows the page (a child of the parent given at
    // creation) and the one that takes mouse and key input.
    virtual QWidget* view() = 0;
    virtual QWidget* input_widget() = 0;
    virtual void load(const QUrl& url) = 0;
};

// The module's one entry point.
using CreateBrowserEngine = BrowserEngine* (*)(QWidget* parent, BrowserEngineHooks hooks);
inline constexpr const char* create_browser_engine_symbol = "sonivane_create_browser_engine";

} // namespace sonivane::desktop
