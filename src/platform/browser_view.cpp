#include "platform/browser_view.h"

#include "text/codepage.h"

#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace sonivane::platform {

namespace detail {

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

} // namespace detail

namespace {

// Runs in a world of its own, apart from the page's scripts (which cannot
// reach the channel), and reports every link the pointer goes over, that
// gets the focus or that is clicked: its href attribute exactly as written,
// resolved against the page address without re-escaping anything. It
// speaks the channel's message protocol directly: 3 asks for the published
// objects, 10 is the answer, 6 calls a method.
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
        var element = event.target;
        var link = element && element.closest ? element.closest("a[href], area[href]") : null;
        if (link) { send(resolve(link.getAttribute("href"))); }
    }
    document.addEventListener("mouseover", report, true);
    document.addEventListener("focusin", report, true);
    document.addEventListener("click", report, true);
})();
)JS";

// A page that never opens a window of its own.
class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile* profile, std::function<void()> on_new_window)
        : QWebEnginePage(profile), m_on_new_window(std::move(on_new_window))
    {}

protected:
    QWebEnginePage* createWindow(WebWindowType) override
    {
        m_on_new_window();
        return nullptr;
    }

private:
    std::function<void()> m_on_new_window;
};

QUrl url_for(const Text& address)
{
    const QString where = codepage::qstring_from_text(address);
    if (where.isEmpty()) {
        return QUrl(QStringLiteral("about:blank"));
    }
    if (where.startsWith(QLatin1Char('/')) || QFileInfo::exists(where)) {
        return QUrl::fromLocalFile(QFileInfo(where).absoluteFilePath());
    }
    return QUrl(where, QUrl::TolerantMode);
}

} // namespace

class BrowserView::Engine {
public:
    explicit Engine(BrowserView& owner)
        : profile(std::make_unique<QWebEngineProfile>()), // off the record: nothing written to disk
          sink([&owner](const QString& address) { owner.set_status_text(address); })
    {
        // The page comes from outside and is shown from a local file: it may
        // not read other local files.
        profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        profile->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
        page = std::make_unique<Page>(profile.get(), [&owner] {
            // Queued, so that a report still on its way arrives first.
            QTimer::singleShot(0, &owner, [&owner] {
                Q_EMIT owner.new_window_requested(codepage::qstring_from_text(owner.m_status_text));
            });
        });
        channel.registerObject(QStringLiteral("sonivane_links"), &sink);
        page->setWebChannel(&channel, QWebEngineScript::ApplicationWorld);
        QWebEngineScript script;
        script.setName(QStringLiteral("sonivane-link-reporter"));
        script.setSourceCode(QString::fromUtf8(link_reporter));
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setRunsOnSubFrames(true);
        page->scripts().insert(script);

        view = new QWebEngineView(&owner);
        view->setPage(page.get());
        auto* layout = new QVBoxLayout(&owner);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        QObject::connect(page.get(), &QWebEnginePage::loadFinished, &owner, [&owner](bool ok) {
            owner.m_page_loaded = true;
            Q_EMIT owner.page_load_finished(ok);
        });
    }

    ~Engine()
    {
        // The view goes before the page, the page before its profile.
        delete view;
        page.reset();
    }

    std::unique_ptr<QWebEngineProfile> profile;
    detail::LinkSink sink;
    QWebChannel channel;
    std::unique_ptr<Page> page;
    QWebEngineView* view = nullptr;
};

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {}

BrowserView::~BrowserView() = default;

void BrowserView::create_engine()
{
    m_engine = std::make_unique<Engine>(*this);
}

void BrowserView::set_address(const Text& address)
{
    m_address = address.empty() ? Text("about:blank") : address;
    // A blank page needs no engine: the view shows nothing yet.
    if (!m_engine && address.empty()) {
        return;
    }
    if (!m_engine) {
        create_engine();
    }
    m_page_loaded = false;
    m_engine->page->setUrl(url_for(address));
}

void BrowserView::set_width(int width)
{
    resize(width, height());
}

QWidget* BrowserView::input_widget() const
{
    return m_engine ? m_engine->view->focusProxy() : nullptr;
}

void BrowserView::set_status_text(const QString& address)
{
    m_status_text = codepage::text_from_qstring(address);
}

} // namespace sonivane::platform

#include "browser_view.moc"
