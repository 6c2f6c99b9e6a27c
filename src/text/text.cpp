/*
 * Implements byte-string helpers over the 1-based, GBK-aware Text: searching, slicing, case
 * folding, number formatting and trimming. find, matches_at and lower_ascii walk the text
 * character by character and treat a byte of 0x80 or above as the lead of a two-byte pair, so
 * neither match starts nor case folding ever land on a trail byte. left, right and middle count
 * plain bytes.
 */
#include "text/text.h"

#include <algorithm>
#include <charconv>

namespace sonivane::text {

namespace {

bool is_lead_byte(unsigned char byte)
{
    return byte >= 0x80;
}

unsigned char fold_ascii(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Whether `sought` lies at the 1-based position `at` of `text`. Case folding
// applies only to bytes that stand as one-byte characters in `text`.
bool matches_at(const Text& text, const Text& sought, int at, bool ignore_case)
{
    // Rejects a match that would run past the end: at position 3, a 2-byte sought needs a text of
    // at least 4 bytes.
    if (at - 1 + sought.size() > text.size()) {
        return false;
    }
    bool next_is_trail = false;
    for (int i = 0; i < sought.size(); ++i) {
        const unsigned char have = text.byte_at(at + i);
        const unsigned char want = sought.byte_at(i + 1);
        // next_is_trail assumes that at is a character start, which find guarantees; a lead byte
        // marks the byte after it as a trail, and a trail byte is never case-folded.
        const bool one_byte_char = !next_is_trail && !is_lead_byte(have);
        next_is_trail = !next_is_trail && is_lead_byte(have);
        if (have == want) {
            continue;
        }
        if (!(ignore_case && one_byte_char && fold_ascii(have) == fold_ascii(want))) {
            return false;
        }
    }
    return true;
}

} // namespace

int find(const Text& text, const Text& sought, int start, bool ignore_case)
{
    start = std::max(start, 1);
    // An empty text gives -1 even for an empty sought, and an empty sought in a non-empty text
    // matches only when start is 1.
    if (text.empty()) {
        return -1;
    }
    if (sought.empty()) {
        return start == 1 ? 1 : -1;
    }
    int position = 1;
    while (position <= text.size()) {
        if (position >= start && matches_at(text, sought, position, ignore_case)) {
            return position;
        }
        // Steps over both bytes of a pair, so every candidate is a character start; a lead byte in
        // the last position simply steps past the end.
        position += is_lead_byte(text.byte_at(position)) ? 2 : 1;
    }
    return -1;
}

Text left(const Text& text, int n)
{
    if (n <= 0) {
        return {};
    }
    // substr clamps n to the text's size, so left("abc", 10) gives "abc".
    return Text(text.bytes().substr(0, static_cast<std::size_t>(n)));
}

Text right(const Text& text, int n)
{
    if (n <= 0) {
        return {};
    }
    const int count = std::min(n, text.size());
    return Text(text.bytes().substr(static_cast<std::size_t>(text.size() - count)));
}

Text middle(const Text& text, int start, int n)
{
    if (start < 1 || start > text.size() || n <= 0) {
        return {};
    }
    return Text(text.bytes().substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n)));
}

int character_code(const Text& text, int position)
{
    if (position < 1 || position > text.size()) {
        return 0;
    }
    // Read as signed char, the bytes 0x80 to 0xFF map to -128 to -1; for example, 0xB2 gives -78.
    return static_cast<signed char>(text.byte_at(position));
}

Text decimal_text(std::int64_t value)
{
    // 24 bytes exceed the 20 characters needed by the longest int64 value, -9223372036854775808.
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return Text(std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
}

Text lower_ascii(const Text& text)
{
    std::string out(text.bytes());
    bool trail = false;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (!trail) {
            c = static_cast<char>(fold_ascii(byte));
        }
        // A lead byte makes the next byte a trail, which is left unchanged; the byte after that
        // trail is again a character start.
        trail = !trail && is_lead_byte(byte);
    }
    return Text(std::string_view(out));
}

bool starts_with_ignoring_case(std::string_view bytes, std::string_view prefix)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                                                       [&](char a, char b) { return lower(a) == lower(b); });
}

std::string_view trim(std::string_view bytes, std::string_view blanks)
{
    const std::size_t first = bytes.find_first_not_of(blanks);
    // An empty string, or one made only of blanks, gives an empty view.
    if (first == std::string_view::npos) {
        return {};
    }
    return bytes.substr(first, bytes.find_last_not_of(blanks) - first + 1);
}

} // namespace sonivane::text
