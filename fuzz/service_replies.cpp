// What the program reads out of the services' replies: the song id in a
// search reply, and the outcome of an upload from its reply and header
// block.
#include "fuzz_input.h"
#include "search/song_link_search.h"
#include "upload/song_upload.h"

using namespace sonivane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 2);
    const Text header_block = input.text(0);
    const Bytes reply = input.bytes(1);

    const Text base("http://mp3.example/");
    const Text suffix(".mp3");
    const Text link = search::song_link_from_reply(reply, base, suffix);
    require(text::left(link, base.size()) == base && text::right(link, suffix.size()) == suffix,
            "a song link is the server base, an id and the suffix");

    const upload::TransferOutcome outcome = upload::transfer_outcome(reply, header_block);
    require(outcome.ok == outcome.reason.empty(), "a failed transfer says why, a stored one says nothing");
    return 0;
}
