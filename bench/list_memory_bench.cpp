// Memory of the whole process tree (the program and the web engine's helper
// processes) 2 s after the first list page is shown, against a bare
// QWebEngineView showing the same page file: proportional set sizes from
// /proc/PID/smaps_rollup. Run under Xvfb:
//   list_memory_bench            through the program's window and lookup
//   list_memory_bench --bare     a bare view
#include "bench_support.h"
#include "musiclist/list_panel.h"
#include "platform/browser_view.h"
#include "platform/message_box.h"
#include "support/standin.h"
#include "ui/handlers.h"
#include "ui/panels.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWebEngineView>

#include <cstdio>

using namespace sonivane;

namespace {

// PSS in kB of `pid` and every process below it.
long long tree_pss_kb(const QString& pid)
{
    long long total = 0;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:")) {
                total += line.mid(4).trimmed().split(' ').first().toLongLong();
            }
        }
    }
    for (const QString& task :
         QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(pid, task));
        if (children.open(QIODevice::ReadOnly)) {
            for (const QByteArray& child : children.readAll().split(' ')) {
                if (!child.trimmed().isEmpty()) {
                    total += tree_pss_kb(QString::fromLatin1(child.trimmed()));
                }
            }
        }
    }
    return total;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const bool bare = argc > 1 && qstrcmp(argv[1], "--bare") == 0;
    const std::unique_ptr<test::StandIn> standin = bench::start_standin();
    if (!standin) {
        return 1;
    }
    const QString self = QString::number(QCoreApplication::applicationPid());
    if (bare) {
        // The page as the program keeps it: fetch it once the program's way.
        platform::script_message_boxes(true);
        {
            const auto window = ui::create_main_window();
            ui::show_panel(window->controls(), ui::Panel::list);
            window->controls().list.qq_box->setText(QStringLiteral("4827150"));
            musiclist::on_lookup_clicked(window->controls().list, *window->controls().browser_view, 753);
        }
        QWebEngineView view;
        view.resize(753, 552);
        view.load(QUrl::fromLocalFile(musiclist::list_page_path()));
        view.show();
        bool loaded = false;
        QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
        if (!QTest::qWaitFor([&] { return loaded; }, 30000)) {
            std::fprintf(stderr, "the page did not load\n");
            return 1;
        }
        QTest::qWait(2000);
        std::printf("bare QWebEngineView, process tree PSS after the page: %.1f MB\n", tree_pss_kb(self) / 1024.0);
        return 0;
    }
    platform::script_message_boxes(true);
    const auto window = ui::create_main_window();
    window->show();
    ui::show_panel(window->controls(), ui::Panel::list);
    window->controls().list.qq_box->setText(QStringLiteral("4827150"));
    window->controls().list.lookup_button->click();
    if (!QTest::qWaitFor([&] { return window->controls().browser_view->page_loaded(); }, 30000)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    QTest::qWait(2000);
    std::printf("program, process tree PSS after the first lookup: %.1f MB\n", tree_pss_kb(self) / 1024.0);
    return 0;
}
