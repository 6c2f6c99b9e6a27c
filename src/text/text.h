#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sonivane::text {

// A counted byte array that may hold NUL bytes (reply bodies, file contents).
using Bytes = std::string;

// A byte string in the local code page (GBK). It never holds a NUL byte:
// building one from bytes keeps the bytes up to, not including, the first
// NUL, which is the program's rule for turning bytes into text. Positions
// are byte positions counted from 1; a byte of 0x80 or above begins a
// two-byte character.
class Text {
public:
    Text() = default;
    // Literals in source are ASCII or written as GBK escapes.
    Text(const char* bytes) : Text(std::string_view(bytes)) {}
    // Positions are ints: a text longer than max_size cannot be made
    // (std::length_error). The program never comes near it: reply bodies
    // are capped far below.
    explicit Text(std::string_view bytes) : m_bytes(checked(bytes.substr(0, bytes.find('\0')))) {}

    static constexpr std::size_t max_size = 0x7FFFFFFF;

    std::string_view bytes() const { return m_bytes; }
    const char* c_str() const { return m_bytes.c_str(); }
    int size() const { return static_cast<int>(m_bytes.size()); }
    bool empty() const { return m_bytes.empty(); }

    // The unsigned value of the byte at a 1-based position; the caller
    // keeps the position inside the text.
    unsigned char byte_at(int position) const
    {
        return static_cast<unsigned char>(m_bytes[static_cast<std::size_t>(position - 1)]);
    }

    Text& operator+=(const Text& other)
    {
        if (m_bytes.size() + other.m_bytes.size() > max_size) {
            throw std::length_error("a text is longer than its positions can count");
        }
        m_bytes += other.m_bytes;
        return *this;
    }
    friend Text operator+(Text left, const Text& right) { return left += right; }
    friend bool operator==(const Text&, const Text&) = default;

private:
    static std::string_view checked(std::string_view bytes)
    {
        if (bytes.size() > max_size) {
            throw std::length_error("a text is longer than its positions can count");
        }
        return bytes;
    }

    std::string m_bytes;
};

// Bytes to text: everything before the first NUL.
inline Text text_from_bytes(const Bytes& bytes)
{
    return Text(std::string_view(bytes));
}

inline Bytes bytes_from_text(const Text& text)
{
    return Bytes(text.bytes());
}

// Position of the first occurrence of `sought` that begins at or after
// `start` (below 1 counts as 1), or -1. Only character starts are
// candidates, so a match never begins inside a two-byte character. With
// `ignore_case`, ASCII letters of one-byte characters compare without case;
// two-byte characters always compare exactly. An empty `sought` is found at
// position 1 of a non-empty text and nowhere in an empty one.
int find(const Text& text, const Text& sought, int start = 1, bool ignore_case = false);

// The first / last min(n, size) bytes; empty for n <= 0. These count bytes
// and may cut a two-byte character apart.
Text left(const Text& text, int n);
Text right(const Text& text, int n);

// At most n bytes from `start`; empty when start is below 1 or past the last
// byte, or n <= 0. May cut a two-byte character apart.
Text middle(const Text& text, int start, int n);

// The byte at `position` read as a signed value (0x80..0xFF give -128..-1);
// 0 outside the text.
int character_code(const Text& text, int position);

// Decimal form: no leading zeros, a minus sign for negative values.
Text decimal_text(std::int64_t value);

// ASCII letters of one-byte characters lower-cased; two-byte characters
// (and so their trail bytes) stay as they are.
Text lower_ascii(const Text& text);

// Whether `bytes` begins with `prefix`, ASCII letters compared without case
// (header names, URL schemes).
bool starts_with_ignoring_case(std::string_view bytes, std::string_view prefix);

// `bytes` without the bytes of `blanks` at either end.
std::string_view trim(std::string_view bytes, std::string_view blanks = " ");

} // namespace sonivane::text

// The vocabulary types and the two rules between them are used everywhere.
namespace sonivane {
using text::Bytes;
using text::bytes_from_text;
using text::Text;
using text::text_from_bytes;
} // namespace sonivane
