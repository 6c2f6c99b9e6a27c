/*
 * Shows a page through an engine made by a plug-in module: the module's factory function is looked
 * up once per process and reused, and a view makes its engine only when a non-empty address is
 * first set. The engine reports hovered links, new-window requests and finished loads back through
 * hooks, and the last link reported is kept as status text and is what a new-window request
 * carries.
 */
#include "platform/browser_view.h"

#include "text/codepage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

namespace sonivane::platform {

namespace {

// The engine module: beside an installed program in ../lib/sonivane, or
// where the build put it.
CreateBrowserEngine engine_factory()
{
    // The lookup runs once, on first use; a failure is kept too, so later views fail at once
    // without trying the module again.
    static const CreateBrowserEngine factory = [] {
        const QString installed =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/sonivane/sonivane_browser");
        for (const QString& name : {installed, QStringLiteral(SONIVANE_BROWSER_MODULE)}) {
            // Never unloaded: engines made by it live until the program ends.
            QLibrary module(name);
            // The first name that yields the symbol wins, the installed location before the
            // build's path.
            if (auto create = reinterpret_cast<CreateBrowserEngine>(module.resolve(create_browser_engine_symbol))) {
                return create;
            }
        }
        qWarning("sonivane: the browser engine module cannot be loaded");
        return CreateBrowserEngine(nullptr);
    }();
    return factory;
}

// An empty address gives about:blank; one starting with "/" or naming an existing file, relative
// to the current directory, gives a file URL of its absolute path; anything else is parsed
// tolerantly as a URL.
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

BrowserView::BrowserView(QWidget* parent) : QWidget(parent) {}

BrowserView::~BrowserView() = default;

bool BrowserView::create_engine()
{
    const CreateBrowserEngine create = engine_factory();
    if (create == nullptr) {
        return false;
    }
    BrowserEngineHooks hooks;
    hooks.link_reported = [this](const QString& address) { set_status_text(address); };
    // The new window gets the link last reported by link_reported, not an address the engine
    // passes.
    hooks.new_window_requested = [this] { Q_EMIT new_window_requested(codepage::qstring_from_text(m_status_text)); };
    hooks.load_finished = [this](bool) { m_page_loaded = true; };
    // The module hands over the engine it made.
    m_engine.reset(create(this, std::move(hooks)));
    return m_engine != nullptr;
}

void BrowserView::set_address(const Text& address)
{
    // An empty address is stored as about:blank, and url_for maps it to about:blank as well for an
    // engine that already exists.
    m_address = address.empty() ? Text("about:blank") : address;
    // A blank page needs no engine: the view shows nothing yet.
    if (!m_engine && address.empty()) {
        return;
    }
    if (!m_engine && !create_engine()) {
        return;
    }
    // Cleared before each load; the load_finished hook sets it again whether or not the load
    // succeeded.
    m_page_loaded = false;
    m_engine->load(url_for(address));
}

void BrowserView::set_width(int width)
{
    resize(width, height());
}

QWidget* BrowserView::input_widget() const
{
    return m_engine ? m_engine->input_widget() : nullptr;
}

void BrowserView::set_status_text(const QString& address)
{
    m_status_text = codepage::text_from_qstring(address);
}

} // namespace sonivane::platform
