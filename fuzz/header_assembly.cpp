// The header text of one request: the caller's lines with the default lines
// added, the user agent and the request flags.
#include "fuzz_input.h"
#include "net/request_rules.h"

using namespace sonivane;
using fuzz::contains;
using fuzz::require;

// Six fields: the caller's header lines, link, method, post body, cookies, and a number from 0 to
// 3 whose two bits are the request_flags switches.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 6);
    const Text caller_headers = input.text(0);
    const Text url = input.text(1);
    const Text method = input.text(2);
    const Bytes post_data = input.bytes(3);
    const Text cookies = input.text(4);
    const int switches = static_cast<int>(input.number(5, 0, 3));

    const Text header_text = net::assemble_header_text(caller_headers, url, method, post_data, cookies);
    require(header_text.size() >= caller_headers.size() - 9, "the caller's lines are kept");
    // When the caller's lines hold "RefererNo" they need not open the result, so only the length
    // bound above applies.
    if (!contains(caller_headers.bytes(), "RefererNo")) {
        require(header_text.bytes().substr(0, caller_headers.bytes().size()) == caller_headers.bytes(),
                "the default lines come after the caller's");
    }

    // Results unchecked; these calls only run the code on arbitrary input.
    net::user_agent_for(caller_headers);
    net::user_agent_for(header_text);
    net::request_flags(cookies, (switches & 1) != 0, (switches & 2) != 0);
    return 0;
}
