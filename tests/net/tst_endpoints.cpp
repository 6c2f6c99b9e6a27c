/*
 * Checks that each config::Service resolves through origin() to a local address when the
 * SONIVANE_SERVICE_HTTP and SONIVANE_SERVICE_HTTPS variables are set, and to its built-in origin
 * otherwise.
 */
#include "config/endpoints.h"

#include <QTest>

using namespace sonivane::config;

// Service must be a registered metatype before QTest::addColumn and QFETCH can carry it in a data
// column.
Q_DECLARE_METATYPE(sonivane::config::Service)

class EndpointsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void redirection_data();
    void redirection();
};

void EndpointsTest::redirection_data()
{
    // Each row gives a service, the origin expected while the redirect variables are set, and the
    // one expected once they are cleared.
    QTest::addColumn<Service>("service");
    QTest::addColumn<QString>("redirected");
    QTest::addColumn<QString>("built_in");

    // Services with an http built-in origin are expected on the HTTP redirect, and https ones on
    // the HTTPS redirect; the scheme is kept from the built-in origin.
    const QString http = QStringLiteral("http://127.0.0.1:8001");
    const QString https = QStringLiteral("https://127.0.0.1:8443");
    QTest::newRow("music search") << Service::music_search << http
                                  << QStringLiteral("http://music-search.sonivane.example");
    QTest::newRow("mp3 files") << Service::mp3_files << http << QStringLiteral("http://music-files.sonivane.example");
    QTest::newRow("list service") << Service::bgm_list << http << QStringLiteral("http://bgm-list.sonivane.example");
    QTest::newRow("alternative stream") << Service::alt_stream << http
                                        << QStringLiteral("http://stream-alt.sonivane.example");
    QTest::newRow("public download") << Service::public_download << http
                                     << QStringLiteral("http://files.storage.sonivane.example");
    QTest::newRow("storage portal") << Service::storage_portal << https
                                    << QStringLiteral("https://portal.storage.sonivane.example");
    QTest::newRow("upload endpoint") << Service::upload_endpoint << https
                                     << QStringLiteral("https://upload.storage.sonivane.example");
}

void EndpointsTest::redirection()
{
    QFETCH(Service, service);
    QFETCH(QString, redirected);
    QFETCH(QString, built_in);

    qputenv("SONIVANE_SERVICE_HTTP", "127.0.0.1:8001");
    qputenv("SONIVANE_SERVICE_HTTPS", "127.0.0.1:8443");
    QCOMPARE(QString::fromStdString(origin(service)), redirected);

    qunsetenv("SONIVANE_SERVICE_HTTP");
    // The HTTPS variable is set to an empty value rather than removed, so the expected built-in
    // origin shows that an empty variable counts as no redirect.
    qputenv("SONIVANE_SERVICE_HTTPS", "");
    QCOMPARE(QString::fromStdString(origin(service)), built_in);
}

QTEST_GUILESS_MAIN(EndpointsTest)
#include "tst_endpoints.moc"
