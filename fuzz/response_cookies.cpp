// The Set-Cookie lines of a response, their chain, and the store line each
// cookie becomes for the host that set it.
#include "fuzz_input.h"
#include "net/request_rules.h"
#include "platform/cookie_store.h"

#include <algorithm>

using namespace sonivane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::FuzzInput input(data, size, 2);
    const Text host = input.text(0);
    const Text header_block = input.text(1);

    const net::ResponseCookies parsed = net::parse_response_cookies(header_block);
    // Each cookie adds its text before its first ";" (nothing when it has
    // none) and a ";". A cookie without a name may have had an "=" or not.
    Text rest = parsed.chain;
    const auto take = [&rest](const Text& whole) {
        const Text piece = net::text_before(whole, ";", 1, false) + ";";
        if (text::left(rest, piece.size()) != piece) {
            return false;
        }
        rest = text::middle(rest, piece.size() + 1, rest.size());
        return true;
    };
    for (const net::ResponseCookie& cookie : parsed.cookies) {
        require(take(cookie.name + "=" + cookie.data) || (cookie.name.empty() && take(cookie.data)),
                "the chain is each cookie's text before its first semicolon");

        const Text line = platform::cookie_store_line(host, cookie.name, cookie.data);
        if (!line.empty()) {
            const std::string_view bytes = line.bytes();
            require(std::count(bytes.begin(), bytes.end(), '\t') == 6, "a store line has seven fields");
            require(bytes.find_first_of("\r\n") == std::string_view::npos, "a store line is one line");
        }
    }
    require(rest.empty(), "the chain holds nothing but the cookies");
    return 0;
}
