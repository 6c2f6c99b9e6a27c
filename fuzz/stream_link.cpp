// The stream link picked from a clicked song link's status text.
#include "musiclist/stream_link.h"

#include "fuzz_input.h"

using namespace sonivane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 2);
    const Text alt_host = input.text(0);
    const Text status_text = input.text(1);

    const Text link = musiclist::stream_link_pick(status_text, alt_host);
    require(!link.empty(), "a pick always gives a link or its failure text");
    return 0;
}
