// The browser engine module: the only code that uses Qt WebEngine. Built as
// a module of its own and loaded on first use (see browser_engine.h).
#include "desktop/browser_engine.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

namespace sonivane::desktop {

// Before the script text below: moc stops reading at that raw string.
// What the reporter script calls through the channel.
class LinkSink : public QObject {
    Q_OBJECT

public:
    explicit LinkSink(std::function<void(const QString&)> on_report) : m_on_report(std::move(on_report)) {}

public Q_SLOTS:
    void report(const QString& address) { m_on_report(address); }

private:
    std::function<void(const QString&)> m_on_report;
};

namespace {

// Runs in a world of its own, apart from the page's scripts (which cannot
// reach the channel), and reports every link the pointer goes over, that
// gets the focus or that is clicked (a focused link shows a ring, so that
// Tab and Enter pick a song as the mouse does): its href attribute exactly as written,
// resolved against the page address without re-escaping anything. Only the
// user's own events count: those a page's script makes (not trusted) are
// passed over. It speaks the channel's message protocol directly: 3 asks
// for the published objects, 10 is the answer, 6 calls a method.
const char* const link_reporter = R"JS(
(function () {
    var transport = qt.webChannelTransport;
    var method = -1;
    var waiting = null;
    function send(address) {
        if (method < 0) { waiting = address; return; }
        transport.send(JSON.stringify({type: 6, object: "sonivane_links", method: method, args: [address], id: 2}));
    }
    transport.onmessage = function (message) {
        var data = JSON.parse(message.data);
        if (data.type !== 10 || data.id !== 1 || !data.data.sonivane_links) { return; }
        data.data.sonivane_links.methods.forEach(function (entry) {
            if (entry[0] === "report") { method = entry[1]; }
        });
        if (waiting !== null) { send(waiting); waiting = null; }
    };
    transport.send(JSON.stringify({type: 3, id: 1}));

    function resolve(href) {
        if (/^[A-Za-z][A-Za-z0-9+.\-]*:/.test(href)) { return href; }
        var base = /^([A-Za-z][A-Za-z0-9+.\-]*:)(\/\/[^\/?#]*)?([^?#]*)(\?[^#]*)?/.exec(document.baseURI);
        var scheme = base[1], authority = base[2] || "", path = base[3], query = base[4] || "";
        if (href.indexOf("//") === 0) { return scheme + href; }
        if (href.charAt(0) === "/") { return scheme + authority + href; }
        if (href === "" || href.charAt(0) === "#") { return scheme + authority + path + query + href; }
        if (href.charAt(0) === "?") { return scheme + authority + path + href; }
        return scheme + authority + path.replace(/[^\/]*$/, "") + href;
    }
    function report(event) {
        if (!event.isTrusted) { return; }
        var element = event.target;
        var link = element && element.closest ? element.closest("a[href], area[href]") : null;
        if (link) { send(resolve(link.getAttribute("href"))); }
    }
    document.addEventListener("mouseover", report, true);
    document.addEventListener("focusin", report, true);
    document.addEventListener("click", report, true);

    // A link reached by Tab shows that it has the focus, whatever the
    // page's own style says.
    var ring = document.createElement("style");
    ring.textContent = "a[href]:focus, area[href]:focus { outline: 3px solid #1a5fd0 !important;" +
        " outline-offset: 2px !important; }";
    (document.head || document.documentElement).appendChild(ring);
})();
)JS";

// A page that never opens a window of its own; the engine asks then
// through newWindowRequested().
class Page : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

} // namespace

class WebEngine : public BrowserEngine {
public:
    WebEngine(QWidget* parent, BrowserEngineHooks hooks)
        : m_hooks(std::move(hooks)),
          m_profile(std::make_unique<QWebEngineProfile>()), // off the record: nothing written to disk
          m_sink([this](const QString& address) { m_hooks.link_reported(address); })
    {
        // The page comes from outside and is shown from a local file: it may
        // not read other local files.
        m_profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        m_profile->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        m_page = std::make_unique<Page>(m_profile.get());
        m_channel.registerObject(QStringLiteral("sonivane_links"), &m_sink);
        m_page->setWebChannel(&m_channel, QWebEngineScript::ApplicationWorld);
        QWebEngineScript script;
        script.setName(QStringLiteral("sonivane-link-reporter"));
        script.setSourceCode(QString::fromUtf8(link_reporter));
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setRunsOnSubFrames(true);
        m_page->scripts().insert(script);

        m_view = new QWebEngineView(parent);
        m_view->setPage(m_page.get());
        auto* layout = new QVBoxLayout(parent);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        QObject::connect(m_page.get(), &QWebEnginePage::loadFinished, m_view,
                         [this](bool ok) { m_hooks.load_finished(ok); });
        // Only a window the user asked for (a click, Enter on a link, a
        // script run by either) picks a song; one a page's script asks for
        // on its own changes nothing.
        QObject::connect(m_page.get(), &QWebEnginePage::newWindowRequested, m_view,
                         [this](QWebEngineNewWindowRequest& request) {
                             if (request.isUserInitiated()) {
                                 // Queued, so that a link report still on its
                                 // way arrives first.
                                 QTimer::singleShot(0, m_view, [this] { m_hooks.new_window_requested(); });
                             }
                         });
    }

    ~WebEngine() override
    {
        // The view goes before the page, the page before its profile.
        delete m_view;
        m_page.reset();
    }

    QWidget* view() override { return m_view; }
    QWidget* input_widget() override { return m_view->focusProxy(); }
    void load(const QUrl& url) override { m_page->setUrl(url); }

private:
    BrowserEngineHooks m_hooks;
    std::unique_ptr<QWebEngineProfile> m_profile;
    LinkSink m_sink;
    QWebChannel m_channel;
    std::unique_ptr<Page> m_page;
    QWebEngineView* m_view = nullptr; // owned by the parent until the destructor
};

} // namespace sonivane::desktop

extern "C" Q_DECL_EXPORT sonivane::desktop::BrowserEngine*
sonivane_create_browser_engine(QWidget* parent, sonivane::desktop::BrowserEngineHooks hooks)
{
    return new sonivane::desktop::WebEngine(parent, std::move(hooks));
}

#include "browser_engine.moc"
