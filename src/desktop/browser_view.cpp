#include "desktop/browser_view.h"

#include "desktop/module_loader.h"
#include "text/codepage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QOpenGLContext>
#include <QtGui/private/qopenglcontext_p.h>

#include <memory>

namespace sonivane::desktop {

namespace {

// The engine draws through OpenGL contexts shared with the window's. Qt
// makes the shared context at start-up when asked to before the
// application exists, which loads the whole OpenGL stack into every run;
// made here instead, only a run that shows a page pays for it. It goes
// with the application, before the windowing system does.
void share_opengl_contexts()
{
    static std::unique_ptr<QOpenGLContext> shared;
    if (qt_gl_global_share_context() != nullptr) {
        return;
    }
    shared = std::make_unique<QOpenGLContext>();
    shared->create();
    qt_gl_set_global_share_context(shared.get());
    qAddPostRoutine([] {
        if (qt_gl_global_share_context() == shared.get()) {
            qt_gl_set_global_share_context(nullptr);
        }
        shared.reset();
    });
}

// The engine module, loaded on first use.
CreateBrowserEngine engine_factory()
{
    static const CreateBrowserEngine factory = [] {
        share_opengl_contexts();
        return reinterpret_cast<CreateBrowserEngine>(module_entry_point(
            QStringLiteral("sonivane_browser"), QStringLiteral(SONIVANE_BROWSER_MODULE), create_browser_engine_symbol));
    }();
    return factory;
}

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
    hooks.new_window_requested = [this] { Q_EMIT new_window_requested(codepage::qstring_from_text(m_status_text)); };
    hooks.load_finished = [this](bool) { m_page_loaded = true; };
    // The module hands over the engine it made.
    m_engine.reset(create(this, std::move(hooks)));
    return m_engine != nullptr;
}

void BrowserView::set_address(const Text& address)
{
    m_address = address.empty() ? Text("about:blank") : address;
    // A blank page needs no engine: the view shows nothing yet.
    if (!m_engine && address.empty()) {
        return;
    }
    if (!m_engine && !create_engine()) {
        return;
    }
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

} // namespace sonivane::desktop
