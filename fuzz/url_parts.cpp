// The URL pieces the engine connects with: host, path, port and whether
// the request is secure.
#include "fuzz_input.h"
#include "net/request_rules.h"

using namespace sonivane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The whole fuzz input is the URL; nothing is split off.
    const Text url(std::string_view(reinterpret_cast<const char*>(data), size));

    const Text host = net::url_host(url);
    // Any port or path must be stripped from the host; text::find gives -1 when its needle is
    // absent.
    require(text::find(host, "/") == -1 && text::find(host, ":") == -1, "a host holds no slash and no colon");
    require(text::lower_ascii(host) == host, "a host is lower-case");

    const Text path = net::url_path(url);
    // Even a URL with no path must give at least "/".
    require(!path.empty() && path.bytes().front() == '/', "a path begins with a slash");

    require(net::url_port(url) >= 0, "a port is not negative");
    const bool secure = net::is_secure_request(url);
    // The port is checked under both secure flags, so each scheme's default is reached whatever
    // is_secure_request decided.
    require(net::request_port(url, secure) >= 0, "a request port is not negative");
    require(net::request_port(url, !secure) >= 0, "a request port is not negative");
    return 0;
}
