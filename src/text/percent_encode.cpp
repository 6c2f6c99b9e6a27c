/*
 * Turns text into URL-ready bytes in three ways. percent_encode escapes typed GBK text for a query
 * string. escape_url_unsafe_bytes escapes only what cannot stand in a request line. link_wire_form
 * converts a GBK link to UTF-8 and escapes it once, keeping any escapes already in it. All three
 * write the upper-case "%XX" form through append_escape.
 */
#include "text/percent_encode.h"

#include "text/codepage.h"

#include <cctype>
#include <string>

namespace sonivane::text {

namespace {

bool is_escaped(unsigned char byte)
{
    // For example, "&" (0x26) and "?" (0x3F) are escaped, while "a", "7" and the blank (0x20) are
    // not.
    return (byte >= 0x21 && byte <= 0x2F) || (byte >= 0x3A && byte <= 0x40) || (byte >= 0x5B && byte <= 0x60) ||
           (byte >= 0x7B && byte <= 0x7E) || byte == 0x09 || byte == 0x0A || byte == 0x0D;
}

void append_escape(std::string& out, unsigned char byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
}

} // namespace

std::string escape_url_unsafe_bytes(std::string_view address)
{
    std::string out;
    out.reserve(address.size());
    for (const char c : address) {
        const auto byte = static_cast<unsigned char>(c);
        // For example, a blank becomes "%20" and "#" becomes "%23", while "%" passes through
        // unchanged.
        if (byte <= 0x20 || byte >= 0x7F || c == '#') {
            append_escape(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string link_wire_form(const Text& link)
{
    const std::string utf8 = codepage::utf8_from_gbk(link.bytes());
    const auto is_hex = [&utf8](std::size_t i) {
        return i < utf8.size() && std::isxdigit(static_cast<unsigned char>(utf8[i])) != 0;
    };
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // A "%" stays only when two hex digits follow it: "%2F" is kept, while "%zz", or a "%" at
        // the very end, becomes "%25".
        if (byte <= 0x20 || byte >= 0x7F || byte == '#' || (byte == '%' && !(is_hex(i + 1) && is_hex(i + 2)))) {
            append_escape(out, byte);
        } else {
            out += utf8[i];
        }
    }
    return out;
}

Text percent_encode(const Text& text)
{
    std::string out;
    int position = 1;
    while (position <= text.size()) {
        const unsigned char byte = text.byte_at(position);
        // character_code is positive only for bytes 0x01 to 0x7F, so every byte from 0x80 up takes
        // the two-byte path below.
        if (character_code(text, position) > 0) {
            if (is_escaped(byte)) {
                append_escape(out, byte);
            } else {
                out += static_cast<char>(byte);
            }
            position += 1;
            continue;
        }
        // Each two-byte character is converted on its own, never together
        // with its neighbours, so a broken pair spoils only itself.
        const std::string utf8 = codepage::utf8_from_gbk(middle(text, position, 2).bytes());
        for (const char utf8_byte : utf8) {
            if (utf8_byte != '\0') {
                append_escape(out, static_cast<unsigned char>(utf8_byte));
            }
        }
        position += 2;
    }
    return Text(std::string_view(out));
}

} // namespace sonivane::text
