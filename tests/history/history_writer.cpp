// Adds entries one by one to the history at PATH and prints each committed
// id on a line of its own as soon as add() returns it, so that a test can
// kill it mid-way and know what must have been kept.
//
//     history_writer PATH COUNT [PAUSE_US]

#include "history/history_store.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace sonivane::history;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: history_writer PATH COUNT [PAUSE_US]\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int count = QByteArray(argv[2]).toInt();
    const auto pause = std::chrono::microseconds(argc > 3 ? QByteArray(argv[3]).toInt() : 0);

    const auto store = Store::open(path);
    if (!store->available()) {
        std::fprintf(stderr, "%s\n", qPrintable(store->problem()));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        Entry entry;
        entry.kind = static_cast<Kind>(i % 4 + 1);
        entry.title = QStringLiteral("entry %1").arg(i);
        entry.singer = QStringLiteral("歌手");
        entry.link = QStringLiteral("http://music.example/%1.mp3").arg(i);
        entry.size = i;
        entry.sha256 = QStringLiteral("%1").arg(i, 64, 16, QLatin1Char('0'));
        const std::int64_t id = store->add(entry);
        if (id == 0) {
            std::fprintf(stderr, "%s\n", qPrintable(store->problem()));
            return 1;
        }
        std::printf("%lld\n", static_cast<long long>(id));
        std::fflush(stdout);
        if (pause.count() > 0) {
            std::this_thread::sleep_for(pause);
        }
    }
    return 0;
}
