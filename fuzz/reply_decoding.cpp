// A reply body brought into the program's code page: from UTF-8, or from
// Big5 with traditional characters made simplified. The first byte picks
// the decoding.
#include "net/reply_decoding.h"

#include "fuzz_input.h"

using namespace sonivane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const int decoding = data[0] % 3;
    const Bytes body(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Bytes decoded = net::decoded_reply(body, decoding);
    if (decoding == 0) {
        require(decoded == body, "an undecoded reply stays as it came");
    } else {
        require(decoded.find('\0') == Bytes::npos, "a decoded reply is text");
    }
    return 0;
}
