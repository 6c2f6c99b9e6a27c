/*
 * Builds, sends and checks a song upload. A key made from the time and size names the stored file.
 * multipart_body wraps the name, token, key and file into a form with a fixed boundary, and
 * multipart_body_size predicts its length. send_upload posts the file check, then the form, and
 * turns the reply into an UploadOutcome. served_as_uploaded compares what the public link serves
 * with the file.
 */
#include "upload/song_upload.h"

#include "config/endpoints.h"
#include "net/failure_reason.h"
#include "net/link_check.h"
#include "text/codepage.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace sonivane::upload {

namespace {

constexpr std::string_view crlf = "\r\n";
constexpr std::string_view part_header_prefix = "Content-Disposition: form-data; name=";
constexpr std::string_view file_content_type = "Content-Type: audio/mpeg";

// A function-local static holds the test override; while it is empty, the configured time-out
// applies.
std::optional<int>& timeout_override()
{
    static std::optional<int> seconds;
    return seconds;
}

// Boundary line, CR LF, the header lines each with CR LF, one more CR LF.
void open_part(Bytes& body, std::string_view header_line, std::string_view more_header_line = {})
{
    body += config::upload_boundary_line;
    body += crlf;
    body += header_line;
    body += crlf;
    if (!more_header_line.empty()) {
        body += more_header_line;
        body += crlf;
    }
    body += crlf;
}

Bytes quoted(std::string_view name)
{
    return Bytes("\"") + Bytes(name) + "\"";
}

// Each field is a part with one Content-Disposition header, then its value and a CR LF before the
// next boundary.
void add_field(Bytes& body, std::string_view name, std::string_view value)
{
    open_part(body, Bytes(part_header_prefix) + quoted(name));
    body += value;
    body += crlf;
}

// The "error" text of a JSON reply, in GBK; empty when there is none.
Text service_error(const Bytes& reply)
{
    // A reply that is not a JSON object, or has no string "error", gives empty text; simplified()
    // trims the text and folds its whitespace.
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(reply));
    const QString error = document.object().value(QStringLiteral("error")).toString();
    return codepage::text_from_qstring(error.simplified());
}

} // namespace

Text storage_key(int year, int month, int day, int hour, int minute, int second, std::int64_t size)
{
    // Each part is its decimal text with no padding or separator, followed by the MP3 suffix.
    return text::decimal_text(year) + text::decimal_text(month) + text::decimal_text(day) + text::decimal_text(hour) +
           text::decimal_text(minute) + text::decimal_text(second) + text::decimal_text(size) +
           Text(config::mp3_suffix);
}

Bytes multipart_body(const Text& key, const Bytes& file)
{
    const std::string_view key_bytes = key.bytes();
    Bytes body;
    body.reserve(multipart_body_size(key, file));
    add_field(body, "name", key_bytes);
    add_field(body, "token", config::storage_upload_token);
    add_field(body, "key", key_bytes);
    // The file part has a second header line, the audio content type, and reuses the key as the
    // file name.
    open_part(body, Bytes(part_header_prefix) + quoted("file") + "; filename=" + quoted(key_bytes), file_content_type);
    body += file;
    body += crlf;
    body += config::upload_boundary_line;
    body += "--";
    return body;
}

std::size_t multipart_body_size(const Text& key, const Bytes& file)
{
    // The key's bytes appear three times in multipart_body (name field, key field, filename),
    // hence the factor 3; the file appears once. The upload panel sizes its progress bar from
    // this.
    return 555 + 3 * key.bytes().size() + file.size();
}

bool holds_the_boundary(const Bytes& file)
{
    // The preceding CR LF is included because only a boundary at a line start ends a multipart
    // part; the same bytes in mid-line do not.
    return file.find(std::string(crlf) + std::string(config::upload_boundary_line)) != Bytes::npos;
}

Bytes file_check_body(const Text& key)
{
    return Bytes("bucket=") + Bytes(config::storage_bucket) + "&key=" + Bytes(key.bytes());
}

Text file_check_address()
{
    return Text(std::string_view(config::origin(config::Service::storage_portal))) + Text(config::file_check_path);
}

Text upload_address()
{
    return Text(std::string_view(config::origin(config::Service::upload_endpoint))) + Text(config::upload_path);
}

Text public_link(const Text& key)
{
    return Text(std::string_view(config::origin(config::Service::public_download))) + "/" + key;
}

UploadOutcome upload_outcome(const net::WebResponse& transfer)
{
    // Only a done transfer succeeds. Any other end gets the generic reason, and an HTTP status
    // adds the service's error as "<reason>: <error>".
    if (transfer.end == platform::TransferEnd::done) {
        return {true, Text()};
    }
    Text reason = net::failure_reason(transfer);
    if (transfer.end == platform::TransferEnd::http_status) {
        if (const Text error = service_error(transfer.body); !error.empty()) {
            reason += Text(": ") + error;
        }
    }
    return {false, reason};
}

UploadOutcome served_as_uploaded(const platform::TransferOutcome& served, const Bytes& file)
{
    // A cancelled read-back gives a default outcome, as send_upload does on a cancel, not a
    // failure with a reason.
    if (served.end == platform::TransferEnd::cancelled) {
        return {};
    }
    // An empty file has no first byte for a range to ask for.
    if (file.empty() && served.status == 416) {
        return {true, Text()};
    }
    if (served.end != platform::TransferEnd::done) {
        // 上传后链接打不开：
        return {false, Text("\xC9\xCF\xB4\xAB\xBA\xF3\xC1\xB4\xBD\xD3\xB4\xF2\xB2\xBB\xBF\xAA\xA3\xBA") +
                           net::failure_reason(served)};
    }
    const std::int64_t size = net::served_size(served);
    const std::string_view first_bytes = std::string_view(file).substr(0, served.body.size());
    // Three mismatches fail. A reported size (served_size is negative when none is known) that
    // differs from the file's. Served bytes that differ from the file's leading bytes. A short
    // read: fewer bytes than the file and fewer than link_check_bytes. E.g. a 10-byte file served
    // whole and matching passes.
    if ((size >= 0 && size != static_cast<std::int64_t>(file.size())) || served.body != first_bytes ||
        (served.body.size() < file.size() && served.body.size() < static_cast<std::size_t>(net::link_check_bytes))) {
        // 存储中的文件与上传的不同
        return {
            false,
            Text("\xB4\xE6\xB4\xA2\xD6\xD0\xB5\xC4\xCE\xC4\xBC\xFE\xD3\xEB\xC9\xCF\xB4\xAB\xB5\xC4\xB2\xBB\xCD\xAC")};
    }
    return {true, Text()};
}

UploadOutcome send_upload(const Text& key, Bytes body, const net::UploadProgress& progress,
                          const platform::CancelToken& cancel)
{
    // The file check's answer is ignored; only a cancel during it matters, and it stops the form
    // from being sent.
    net::web_request({.url = file_check_address(), .method = 1, .post_data = file_check_body(key), .cancel = cancel});
    if (cancel.cancelled()) {
        return {};
    }
    return upload_outcome(net::web_request({.url = upload_address(),
                                            .method = 1,
                                            .headers = Text(config::upload_content_type_header),
                                            .post_data = std::move(body),
                                            .timeout_seconds = transfer_timeout_seconds(),
                                            .upload_progress = progress,
                                            .cancel = cancel}));
}

int transfer_timeout_seconds()
{
    return timeout_override().value_or(config::upload_timeout_seconds);
}

void set_transfer_timeout_for_tests(std::optional<int> seconds)
{
    timeout_override() = seconds;
}

std::optional<std::int64_t> file_size(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        return std::nullopt;
    }
    return info.size();
}

std::optional<Bytes> read_file(const QString& path, std::int64_t size)
{
    QFile file(path);
    if (size < 0 || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // One byte more than expected shows a file that grew.
    const QByteArray content = file.read(size + 1);
    // E.g. size 100: a file that grew returns 101 bytes and one that shrank returns fewer; both
    // fail, as does a read error.
    if (file.error() != QFileDevice::NoError || content.size() != size) {
        return std::nullopt;
    }
    return content.toStdString();
}

std::string file_sha256(const Bytes& file)
{
    // The digest comes out as lowercase hex, the form in which the history finds an earlier upload
    // of the same file.
    return QCryptographicHash::hash(QByteArrayView(file.data(), static_cast<qsizetype>(file.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

} // namespace sonivane::upload
