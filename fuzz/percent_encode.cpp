// Typed text made fit for a query, and an address made fit for the wire.
#include "text/percent_encode.h"

#include "fuzz_input.h"

using namespace sonivane;
using fuzz::require;

namespace {

// Accepts only digits and capital A to F, so an escape written with lower-case hex digits fails
// the check below.
bool is_upper_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The whole fuzz input goes to both encoders unchanged; no part of it is split off as an
    // option.
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const Text encoded = text::percent_encode(Text(input));
    const std::string_view bytes = encoded.bytes();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        require(byte < 0x80, "an encoded text is ASCII");
        if (bytes[i] == '%') {
            // A '%' needs two more bytes inside the text: for a text ending in "%4", i + 2 equals
            // the size and the check fails.
            require(i + 2 < bytes.size(), "an escape has two digits");
            require(is_upper_hex(bytes[i + 1]) && is_upper_hex(bytes[i + 2]), "an escape is upper-case hex");
        }
    }

    const std::string wire = text::escape_url_unsafe_bytes(input);
    for (const char c : wire) {
        const auto byte = static_cast<unsigned char>(c);
        // Every byte left must lie strictly between space (0x20) and DEL (0x7F), and '#' is
        // rejected too, so no fragment mark survives.
        require(byte > 0x20 && byte < 0x7F && c != '#', "a wire address holds only bytes fit for a URL");
    }
    // A second pass must change nothing; an escaper that also escaped '%' would turn "%20" into
    // "%2520" and fail here.
    require(text::escape_url_unsafe_bytes(wire) == wire, "escaping a wire address again changes nothing");
    return 0;
}
