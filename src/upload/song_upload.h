#pragma once

#include "net/web_request.h"
#include "text/text.h"

#include <QString>

#include <cstdint>
#include <optional>

// Song upload to the storage bucket, without a window: the storage key, the
// multipart body, the two requests and what their outcome means.
namespace sonivane::upload {

// Year, month (1-12), day, hour (0-23), minute, second and the size in
// bytes, each in decimal without leading zeros and without separators, then
// ".mp3". Different moments can give the same key (2014-1-11 01:02:03 and
// 2014-11-1 01:02:03 both start 2014111123).
Text storage_key(int year, int month, int day, int hour, int minute, int second, std::int64_t size);

// The form-data body of the transfer: the parts name, token, key and file
// (the whole file, byte for byte, named after the key, as audio/mpeg), each
// opened by the boundary line, then CR LF, the boundary line and "--" with
// nothing after. For a key of k bytes and a file of n bytes it is
// 555 + 3k + n bytes long.
Bytes multipart_body(const Text& key, const Bytes& file);

// Whether the file holds the form's boundary line after a CR LF: the
// storage would take the form as ending there and keep the file cut short,
// so such a file cannot be sent whole in this form.
bool holds_the_boundary(const Bytes& file);

// The size of multipart_body(key, file), without building it.
std::size_t multipart_body_size(const Text& key, const Bytes& file);

// "bucket=" + bucket name + "&key=" + key.
Bytes file_check_body(const Text& key);

// The portal's file check address, the upload endpoint's address and the
// public link of a stored key, for the services in use right now.
Text file_check_address();
Text upload_address();
Text public_link(const Text& key);

// What became of an upload: ok, or the reason it failed, as the user reads
// it; no reason when it was stopped (the program ends).
struct UploadOutcome {
    bool ok = false;
    Text reason;

    bool cancelled() const { return !ok && reason.empty(); }
};

// Judges the transfer from what web_request gave: anything but a 2xx reply
// is a failure, and a refusal carries the service's "error" text when its
// JSON reply has one.
UploadOutcome upload_outcome(const net::WebResponse& transfer);

// The upload's last step: whether its public link serves the file, from
// what the link check's GET of it gave (`served`): the same size, and the
// same first bytes. A link that does not open, or serves another file, is
// a failure with its reason.
UploadOutcome served_as_uploaded(const platform::TransferOutcome& served, const Bytes& file);

// Sends the file check (its answer is not looked at), then the transfer of
// `body` with the transfer time-out, reporting the bytes sent to
// `progress`. Both wait the way web_request waits; `cancel` stops either,
// and a transfer stopped before its body ended leaves nothing stored.
UploadOutcome send_upload(const Text& key, Bytes body, const net::UploadProgress& progress,
                          const platform::CancelToken& cancel = {});

// The transfer's time-out: 888 seconds unless a test set another.
int transfer_timeout_seconds();
void set_transfer_timeout_for_tests(std::optional<int> seconds);

// The size of the regular file at `path` right now, or none when there is
// no such file.
std::optional<std::int64_t> file_size(const QString& path);

// The whole file when it opens and holds exactly `size` bytes; none
// otherwise (it cannot be read, or it shrank or grew since its size was
// taken).
std::optional<Bytes> read_file(const QString& path, std::int64_t size);

// The file's SHA-256 as lower-case hex: what tells one file from another
// when the same file is chosen again.
std::string file_sha256(const Bytes& file);

} // namespace sonivane::upload
