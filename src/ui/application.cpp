#include "ui/application.h"

#include "desktop/end_signals.h"
#include "desktop/exit_hook.h"
#include "desktop/theme.h"
#include "history/history_store.h"
#include "net/worker_pool.h"
#include "ui/handlers.h"
#include "ui/main_window.h"
#include "ui/panels/history_log.h"
#include "ui/sign_in_notice.h"
#include "ui/start_up.h"
#include "upload/portal_sign_in.h"

#include <QApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include <unistd.h>

namespace sonivane::ui {

namespace {

// The created handler: the window and its controls exist, it is not shown.
// The sign-in was sent before the window was built and is waited for here,
// unless the user skips the wait: it then goes on while the window shows.
void on_created(WindowControls& controls, upload::PortalSignIn& signing_in)
{
    controls.list.box->hide();
    controls.upload.box->hide();
    desktop::set_xp_theme(1);
    // Says that something happens when the portal is slow to answer.
    QEventLoop waiting;
    const SignInNotice notice([&waiting] { waiting.quit(); });
    signing_in.wait(waiting);
}

} // namespace

int run_program()
{
    const desktop::ExitHook exit_routine(&release_module_texts);
    // The exchange with the portal and the building of the window overlap;
    // the window shows once the sign-in has ended or the user skipped it.
    // The sign-in outlives the window, whose upload may wait for it.
    upload::PortalSignIn signing_in;
    signing_in.start();
    const std::unique_ptr<MainWindow> window = create_main_window(&signing_in);
    // Told to end from outside, the program ends as a close answered Yes
    // does; before the window shows, it ends the sign-in's wait.
    bool told_to_end = false;
    const desktop::EndSignals end_signals([&window, &signing_in, &told_to_end] {
        told_to_end = true;
        signing_in.cancel();
        if (window->isVisible()) {
            window->close_without_asking();
        }
    });
    on_created(window->controls(), signing_in);
    int status = 0;
    if (!told_to_end) {
        window->show();
        // The history opens once the window shows; until then nothing is
        // recorded, and a store that cannot be opened never stops the start.
        QTimer::singleShot(0, window.get(),
                           [&window] { history_of(*window).attach(history::Store::open(history::default_path())); });
        status = QApplication::exec();
    }
    net::stop_all_workers();
    return status;
}

int run_application(int argc, char* argv[])
{
    // The browser engine refuses to run as root with its sandbox on.
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QApplication application(argc, argv);
    // Decoded on a thread of its own while the window is built. Not before
    // the application exists: its set-up and the image plugin's loading
    // share state that is not guarded until then.
    start_loading_background();
    QApplication::setApplicationName(QStringLiteral("Sonivane"));
    QApplication::setApplicationVersion(QStringLiteral("4.1"));
    QGuiApplication::setDesktopFileName(QStringLiteral("sonivane"));
    // Standard dialogs speak Chinese like the rest of the program.
    QTranslator qt_chinese;
    if (qt_chinese.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_chinese);
    }
    return run_program();
}

} // namespace sonivane::ui
