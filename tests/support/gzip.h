#pragma once

#include <QByteArray>
#include <QtEndian>

#include <array>
#include <cstdint>

namespace sonivane::test {

// `data` as a gzip stream (RFC 1952), for servers that send their bodies
// gzip-encoded: Qt's zlib stream less its own wrapping, inside gzip's.
inline QByteArray gzip(const QByteArray& data)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            values[n] = c;
        }
        return values;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc = table[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
    }
    crc ^= 0xFFFFFFFFu;
    // qCompress: a 4-byte length, then a zlib stream (2-byte header, raw
    // deflate data, 4-byte checksum).
    const QByteArray zlib = qCompress(data, 9);
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    out += zlib.mid(6, zlib.size() - 6 - 4);
    std::array<char, 8> trailer{};
    qToLittleEndian(crc, trailer.data());
    qToLittleEndian(static_cast<std::uint32_t>(data.size()), trailer.data() + 4);
    out.append(trailer.data(), 8);
    return out;
}

} // namespace sonivane::test
