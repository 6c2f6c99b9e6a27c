// Waiting for work off the window thread: quick work is waited for without
// dispatching, longer work with the window's events still served.
#include "desktop/wait.h"

#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace sonivane;

class WaitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void events_during_the_wait_data();
    void events_during_the_wait();
};

void WaitTest::events_during_the_wait_data()
{
    QTest::addColumn<int>("work_ms");
    QTest::addColumn<bool>("dispatched");
    QTest::newRow("quick work: nothing dispatched") << 0 << false;
    QTest::newRow("longer work: the window's events served") << 150 << true;
}

void WaitTest::events_during_the_wait()
{
    QFETCH(int, work_ms);
    QFETCH(bool, dispatched);
    bool timer_ran_during = false;
    bool working = true;
    QTimer::singleShot(0, this, [&] { timer_ran_during = working; });
    desktop::wait_for([work_ms] { QThread::msleep(static_cast<unsigned long>(work_ms)); });
    working = false;
    QCOMPARE(timer_ran_during, dispatched);
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCoreApplication::processEvents();
}

QTEST_MAIN(WaitTest)
#include "tst_wait.moc"
