#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace sonivane::test {

// The local stand-in of the outside services, run as a child process on
// loopback ports of its own choosing for the life of this object.
class StandIn {
public:
    StandIn();
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Starts it; false (with `error` set) when it did not come up.
    bool start(QString& error);

    // Points the program's HTTP and HTTPS services and its extra trusted
    // certificate at this stand-in.
    void redirect_services() const;

    QString http_address() const { return m_http; }
    QString https_address() const { return m_https; }
    QString ca_file() const { return m_ca_file; }

    // Requests the program sent since the last reset, oldest first.
    QJsonArray requests() const;
    // The last logged request, or an empty object.
    QJsonObject last_request() const;
    // How many logged requests went to `route` ("search", "upload", ...).
    qsizetype requests_to(const QString& route) const;

    bool reset() const;
    // mode: one of the stand-in's fault modes ("none", "silent", "slow",
    // "status", "close", "drip", ...).
    bool set_fault(const QString& route, const QString& mode, double delay = 0, int status = 0) const;
    bool set_search_reply(const QByteArray& body) const;
    // From now on the public link of the upload under `key` serves another
    // file of the same length.
    bool serve_other(const QByteArray& key) const;
    // From now on requests for `path` (any method, query ignored) get this
    // status, these header lines in order, and this body.
    bool script(const QString& path, int status, const QList<std::pair<QByteArray, QByteArray>>& headers,
                const QByteArray& body) const;

private:
    QByteArray control(const char* method, const QString& path, const QByteArray& body, bool* ok) const;

    QTemporaryDir m_state_dir;
    QProcess m_process;
    QString m_http;
    QString m_https;
    QString m_ca_file;
};

// The content of the stand-in's /blob/N.mp3: byte i is (i * 31 + 7) & 0xFF.
QByteArray blob_bytes(qsizetype size);

// A libcurl write callback that appends to the std::string given as
// CURLOPT_WRITEDATA, for the tests' own requests.
std::size_t append_reply(char* data, std::size_t size, std::size_t count, void* reply);

// A logged header's value by case-insensitive name, or a null QString.
QString header_value(const QJsonObject& request, const QString& name);

// A logged request's header names in the order they arrived.
QStringList header_names(const QJsonObject& request);

// A loopback address on which nothing listens.
QString closed_address();

// Name lookups in every test program: a host under "hang.test" takes 20 s
// and then fails, as with a broken DNS server; a host under "missing.test"
// does not exist; every other name is looked up as usual.

} // namespace sonivane::test
