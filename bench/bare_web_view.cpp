// The list memory baseline: a bare QWebEngineView program, set up the usual
// way for a program that shows pages from the start, showing one page file
// at the list view's size. It prints its process tree's PSS 2 s after the
// page loaded:
//   bare_web_view PAGE
#include "bench_support.h"

#include <QApplication>
#include <QTest>
#include <QWebEngineView>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bare_web_view PAGE\n");
        return 2;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWebEngineView view;
    view.resize(753, 552);
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
    view.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    view.show();
    if (!QTest::qWaitFor([&] { return loaded; }, 30000)) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    QTest::qWait(2000);
    std::printf("pss_kb %lld\n", sonivane::bench::pss_kb(QString::number(QCoreApplication::applicationPid()), true));
    return 0;
}
