/*
 * Runs a Python HTTP server as a child process and talks to it. start() launches it and reads its
 * READY line for the http and https addresses and a CA file, and redirect_services() puts those
 * into the environment. control() sends libcurl requests to its /__standin/ routes to reset it,
 * set replies and faults, script paths and read back its request log as JSON. Free helpers read
 * headers from logged requests, build byte blobs and find an unused local port. A getaddrinfo
 * definition makes names ending in .hang.test or .missing.test stall or fail, and passes all other
 * names on.
 */
#include "standin.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTcpServer>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <netdb.h>
#include <string_view>
#include <thread>

namespace sonivane::test {

StandIn::StandIn() = default;

// Asks the server to stop, and kills it if it has not exited within 5 s.
StandIn::~StandIn()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

bool StandIn::start(QString& error)
{
    // The temporary directory is passed to the server as its state directory, so it must exist
    // first.
    if (!m_state_dir.isValid()) {
        error = QStringLiteral("no temporary directory");
        return false;
    }
    // The server's stderr goes straight to the test's stderr; only stdout is read here.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("python3"), {QStringLiteral(SONIVANE_STANDIN_SCRIPT), QStringLiteral("--state-dir"),
                                                m_state_dir.path(), QStringLiteral("--exit-on-stdin-eof")});
    if (!m_process.waitForStarted(10000)) {
        error = QStringLiteral("python3 did not start: ") + m_process.errorString();
        return false;
    }
    // One 30 s deadline covers all the waits for the first complete line, and each wait uses what
    // is left.
    const QDeadlineTimer deadline(30000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            error = QStringLiteral("the stand-in did not report READY");
            return false;
        }
    }
    // READY http=HOST:PORT https=HOST:PORT ca=PATH
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    // Fields are matched by prefix in any order, and unknown fields are ignored.
    for (const QString& field : line.split(QLatin1Char(' '))) {
        if (field.startsWith(QStringLiteral("http="))) {
            m_http = field.mid(5);
        } else if (field.startsWith(QStringLiteral("https="))) {
            m_https = field.mid(6);
        } else if (field.startsWith(QStringLiteral("ca="))) {
            m_ca_file = field.mid(3);
        }
    }
    // The line must start with READY and name all three values; otherwise start() fails and puts
    // the line into the error.
    if (!line.startsWith(QStringLiteral("READY")) || m_http.isEmpty() || m_https.isEmpty() || m_ca_file.isEmpty()) {
        error = QStringLiteral("unexpected first line from the stand-in: ") + line;
        return false;
    }
    return true;
}

void StandIn::redirect_services() const
{
    // Tests that change SONIVANE_SERVICE_HTTP call this again to restore it.
    qputenv("SONIVANE_SERVICE_HTTP", m_http.toUtf8());
    qputenv("SONIVANE_SERVICE_HTTPS", m_https.toUtf8());
    qputenv("SONIVANE_CA_FILE", m_ca_file.toUtf8());
}

QByteArray StandIn::control(const char* method, const QString& path, const QByteArray& body, bool* ok) const
{
    // One easy handle per call, freed by the unique_ptr on every return path.
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    const QByteArray url = (QStringLiteral("http://") + m_http + path).toUtf8();
    std::string reply;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy.get(), CURLOPT_CUSTOMREQUEST, method);
    // Only POST sends a body. Its size is given, so bytes after a NUL are sent too.
    if (qstrcmp(method, "POST") == 0) {
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &append_reply);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &reply);
    // Each control call is capped at 10 s. NOSIGNAL stops libcurl from using signals for its
    // time-outs.
    curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    long status = 0;
    const CURLcode result = curl_easy_perform(easy.get());
    // status stays 0 when no response arrived.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // ok is true only for a completed transfer with status 200. The body collected so far is
    // returned either way.
    if (ok != nullptr) {
        *ok = result == CURLE_OK && status == 200;
    }
    return QByteArray::fromStdString(reply);
}

QJsonArray StandIn::requests() const
{
    // A reply that is not a JSON array yields an empty array, so a failed call reads as no
    // requests.
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/__standin/requests"), {}, nullptr)).array();
}

QJsonObject StandIn::last_request() const
{
    const QJsonArray all = requests();
    return all.isEmpty() ? QJsonObject() : all.last().toObject();
}

qsizetype StandIn::requests_to(const QString& route) const
{
    const QJsonArray all = requests();
    // Counts entries whose route field equals route exactly.
    return std::count_if(all.begin(), all.end(), [&route](const QJsonValue& request) {
        return request.toObject().value(QStringLiteral("route")).toString() == route;
    });
}

bool StandIn::reset() const
{
    bool ok = false;
    control("POST", QStringLiteral("/__standin/reset"), {}, &ok);
    return ok;
}

bool StandIn::set_fault(const QString& route, const QString& mode, double delay, int status) const
{
    QJsonObject fault{{QStringLiteral("route"), route}, {QStringLiteral("mode"), mode}};
    // delay and status are sent only when positive, so passing 0 leaves them out of the fault.
    if (delay > 0) {
        fault.insert(QStringLiteral("delay"), delay);
    }
    if (status > 0) {
        fault.insert(QStringLiteral("status"), status);
    }
    bool ok = false;
    control("POST", QStringLiteral("/__standin/fault"), QJsonDocument(fault).toJson(QJsonDocument::Compact), &ok);
    return ok;
}

bool StandIn::set_search_reply(const QByteArray& body) const
{
    bool ok = false;
    // The body is sent as-is; the tests use an empty body for a reply without markers.
    control("POST", QStringLiteral("/__standin/search-reply"), body, &ok);
    return ok;
}

bool StandIn::serve_other(const QByteArray& key) const
{
    bool ok = false;
    control("POST", QStringLiteral("/__standin/serve-other"), key, &ok);
    return ok;
}

bool StandIn::script(const QString& path, int status, const QList<std::pair<QByteArray, QByteArray>>& headers,
                     const QByteArray& body) const
{
    QJsonArray header_lines;
    for (const auto& [name, value] : headers) {
        // Each header becomes a two-element [name, value] array, read as Latin-1.
        header_lines.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    }
    const QJsonObject reply{{QStringLiteral("path"), path},
                            {QStringLiteral("status"), status},
                            {QStringLiteral("headers"), header_lines},
                            {QStringLiteral("body_b64"), QString::fromLatin1(body.toBase64())}};
    bool ok = false;
    control("POST", QStringLiteral("/__standin/script"), QJsonDocument(reply).toJson(QJsonDocument::Compact), &ok);
    return ok;
}

QByteArray blob_bytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        // Byte i is (i*31 + 7) mod 256, so sizes give reproducible content: 7, 38 and 69 for i =
        // 0, 1 and 2.
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    }
    return bytes;
}

QString header_value(const QJsonObject& request, const QString& name)
{
    for (const QJsonValue& header : request.value(QStringLiteral("headers")).toArray()) {
        const QJsonArray pair = header.toArray();
        // Names match ignoring case and the first match wins; an empty QString means no such
        // header.
        if (pair.at(0).toString().compare(name, Qt::CaseInsensitive) == 0) {
            return pair.at(1).toString();
        }
    }
    return {};
}

std::size_t append_reply(char* data, std::size_t size, std::size_t count, void* reply)
{
    static_cast<std::string*>(reply)->append(data, size * count);
    // Returning the full count tells libcurl all the data was taken; any other value aborts the
    // transfer.
    return size * count;
}

QStringList header_names(const QJsonObject& request)
{
    QStringList names;
    for (const QJsonValue& header : request.value(QStringLiteral("headers")).toArray()) {
        // Names are kept in the order the server logged them.
        names << header.toArray().at(0).toString();
    }
    return names;
}

QString closed_address()
{
    // Bind a free port, then give it back: nothing listens there afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace sonivane::test

// libcurl's resolver finds this definition before the C library's.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    // Looked up once: the next getaddrinfo after this one in symbol search order.
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    const std::string_view name = node != nullptr ? node : "";
    // Names ending in .hang.test block for 20 s, then fail with EAI_AGAIN.
    if (name.ends_with(".hang.test")) {
        std::this_thread::sleep_for(std::chrono::seconds(20));
        return EAI_AGAIN;
    }
    // Names ending in .missing.test fail at once as unknown.
    if (name.ends_with(".missing.test")) {
        return EAI_NONAME;
    }
    // Every other name goes to the next lookup unchanged.
    return real(node, service, hints, result);
}
