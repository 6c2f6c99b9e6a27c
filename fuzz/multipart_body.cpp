// The upload's bodies: the storage key, the file check body and the
// form-data body around the file.
#include "config/endpoints.h"
#include "fuzz_input.h"
#include "upload/song_upload.h"

using namespace sonivane;
using fuzz::require;

// Nine fields: the key, six numbers for the storage key, a file size, and the file bytes last, so
// they may hold any separator.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 9);
    const Text key = input.text(0);
    const Bytes file = input.bytes(8);

    const Bytes body = upload::multipart_body(key, file);
    // The frame is the body around an empty key and empty file, built once; the key appears three
    // times, so a 5-byte key and a 10-byte file add 25 bytes.
    static const std::size_t frame = upload::multipart_body(Text(), Bytes()).size();
    const std::size_t k = key.bytes().size();
    require(body.size() == frame + 3 * k + file.size(), "the body is the frame, the key three times and the file");
    require(upload::multipart_body_size(key, file) == body.size(), "the body's size is known before it is built");
    const std::string_view closing = config::upload_boundary_line;
    // The body ends with the file, "\r\n", the closing boundary and "--": with a 10-byte file and
    // a 20-byte boundary, the file starts 34 bytes before the end.
    const std::size_t file_at = body.size() - file.size() - 2 - closing.size() - 2;
    require(body.compare(file_at, file.size(), file) == 0, "the file goes in byte for byte");
    require(body.compare(body.size() - closing.size() - 2, closing.size(), closing) == 0 &&
                body.compare(body.size() - 2, 2, "--") == 0,
            "the body ends with the closing boundary");
    // A file that passes the check travels whole: the form ends it where it
    // ends, not inside it.
    if (!upload::holds_the_boundary(file)) {
        require(body.find("\r\n" + std::string(closing), file_at) == file_at + file.size(),
                "the first delimiter after the file's start is the one after its end");
    }

    const Bytes check = upload::file_check_body(key);
    require(check.size() >= k && check.compare(check.size() - k, k, key.bytes()) == 0,
            "the check body ends in the key");

    // The six numeric fields are clamped to ±99999 and the size to ±2^40, so storage_key sees
    // negative and large values without int overflow.
    const auto field = [&input](std::size_t index) { return static_cast<int>(input.number(index, -99999, 99999)); };
    const std::int64_t file_size = input.number(7, -(std::int64_t{1} << 40), std::int64_t{1} << 40);
    const Text stored = upload::storage_key(field(1), field(2), field(3), field(4), field(5), field(6), file_size);
    require(text::right(stored, 4) == Text(".mp3"), "a storage key ends in .mp3");
    return 0;
}
