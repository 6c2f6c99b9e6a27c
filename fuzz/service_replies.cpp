// What the program reads out of the services' replies: the song id in a
// search reply, the outcome of an upload from how its transfer ended and
// the reply, and whether a song's first bytes are a page.
#include "fuzz_input.h"
#include "net/link_check.h"
#include "search/song_link_search.h"
#include "upload/song_upload.h"

using namespace sonivane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 3);
    net::WebResponse transfer;
    transfer.end = static_cast<platform::TransferEnd>(
        input.number(0, 0, static_cast<std::int64_t>(platform::TransferEnd::write_failed)));
    transfer.status = static_cast<long>(input.number(1, 0, 999));
    const Bytes reply = input.bytes(2);
    transfer.body = reply;

    const Text base("http://mp3.example/");
    const Text suffix(".mp3");
    const Text link = search::song_link_from_reply(reply, base, suffix);
    require(text::left(link, base.size()) == base && text::right(link, suffix.size()) == suffix,
            "a song link is the server base, an id and the suffix");

    if (net::looks_like_markup(reply)) {
        const std::size_t start = reply.find_first_not_of(" \t\r\n", reply.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
        require(start != Bytes::npos && reply[start] == '<', "a page begins with a tag");
    }

    const upload::UploadOutcome outcome = upload::upload_outcome(transfer);
    require(outcome.ok ? outcome.reason.empty()
                       : (outcome.reason.empty() == (transfer.end == platform::TransferEnd::cancelled)),
            "a failed transfer says why, a stored or stopped one says nothing");
    require(outcome.ok == (transfer.end == platform::TransferEnd::done), "only a 2xx reply stores the file");
    return 0;
}
