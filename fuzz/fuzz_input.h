#pragma once

#include "text/text.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace sonivane::fuzz {

// One fuzz input read as `count` fields separated by the byte 0x1F (unit
// separator). Missing fields are empty; the last field takes the rest,
// separators included, so every byte sequence is a valid input.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size, std::size_t count)
    {
        std::string_view rest(reinterpret_cast<const char*>(data), size);
        while (m_fields.size() + 1 < count) {
            const std::size_t cut = rest.find('\x1F');
            if (cut == std::string_view::npos) {
                break;
            }
            m_fields.push_back(rest.substr(0, cut));
            rest.remove_prefix(cut + 1);
        }
        m_fields.push_back(rest);
        m_fields.resize(count);
    }

    std::string_view field(std::size_t index) const { return m_fields.at(index); }
    Text text(std::size_t index) const { return Text(field(index)); }
    Bytes bytes(std::size_t index) const { return Bytes(field(index)); }

    // The field read as a decimal number, 0 when it is not one, kept within
    // [low, high].
    std::int64_t number(std::size_t index, std::int64_t low, std::int64_t high) const
    {
        const std::string_view digits = field(index);
        std::int64_t value = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return value < low ? low : (value > high ? high : value);
    }

private:
    std::vector<std::string_view> m_fields;
};

// An invariant of the code under test; a broken one is a finding.
inline void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

inline bool contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

} // namespace sonivane::fuzz
