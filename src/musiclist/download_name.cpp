#include "musiclist/download_name.h"

#include "text/codepage.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace sonivane::musiclist {

namespace {

int hex_value(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string percent_decoded(std::string_view escaped)
{
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '%' && i + 2 < escaped.size()) {
            const int high = hex_value(escaped[i + 1]);
            const int low = hex_value(escaped[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += escaped[i];
    }
    return out;
}

std::optional<QString> decoded_as(const char* encoding, const std::string& bytes)
{
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid()) {
        return std::nullopt;
    }
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return decoded;
}

// The longest file name a folder takes, in bytes of the names on disk.
constexpr qsizetype longest_name = 255;
// A longer ending after the last dot is no extension.
constexpr qsizetype longest_extension = 16;

// The name cut at a character boundary before its extension, so that it fits
// a folder; a name whose ending after its last dot is too long to be an
// extension loses that ending and gets ".mp3".
QString fitted(const QString& name)
{
    if (QFile::encodeName(name).size() <= longest_name) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool has_extension = dot > 0 && name.size() - dot <= longest_extension;
    const QString extension = has_extension ? name.mid(dot) : QStringLiteral(".mp3");
    QString stem = has_extension ? name.left(dot) : name;
    while (!stem.isEmpty() && QFile::encodeName(stem + extension).size() > longest_name) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    return stem + extension;
}

// Marks that turn the text around them (U+202A–U+202E, U+2066–U+2069) or
// set a direction (U+200E, U+200F): a name could look like another with
// them ("3pm.exe" shown as "exe.mp3").
bool changes_direction(QChar c)
{
    const char16_t code = c.unicode();
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F;
}

// Names a Windows folder refuses whatever their extension: CON, PRN, AUX,
// NUL, COM1–COM9, LPT1–LPT9.
bool is_device_name(const QString& name)
{
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList devices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                     QStringLiteral("NUL")};
    if (devices.contains(stem)) {
        return true;
    }
    return stem.size() == 4 && (stem.startsWith(QStringLiteral("COM")) || stem.startsWith(QStringLiteral("LPT"))) &&
           stem.at(3) >= QLatin1Char('1') && stem.at(3) <= QLatin1Char('9');
}

bool refused_by_file_systems(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral("/\\:*?\"<>|").contains(c);
}

// The name with the marks that change direction taken out, the characters
// file systems refuse replaced by "_", and the blanks around it and the dots
// at its end dropped; empty when nothing is left.
QString made_safe(QString name)
{
    name.removeIf(&changes_direction);
    for (QChar& c : name) {
        if (refused_by_file_systems(c)) {
            c = QLatin1Char('_');
        }
    }
    name = name.trimmed();
    while (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    return name;
}

// A safe, non-empty name with its extension: "_" before a device name, then
// cut to fit a folder.
QString finished(QString name)
{
    if (is_device_name(name)) {
        name.prepend(QLatin1Char('_'));
    }
    return fitted(name);
}

} // namespace

QString default_file_name(const Text& link)
{
    std::string_view address = link.bytes();
    address = address.substr(0, address.find_first_of("?#"));
    if (const std::size_t scheme = address.find("://"); scheme != std::string_view::npos) {
        address.remove_prefix(scheme + 3);
        // A link with no path has no file name.
        const std::size_t path = address.find('/');
        address = path == std::string_view::npos ? std::string_view() : address.substr(path);
    }
    const std::string_view segment = address.substr(address.rfind('/') + 1);
    const std::string raw(segment);
    const std::string decoded = percent_decoded(segment);
    QString name =
        made_safe(decoded_as("UTF-8", decoded)
                      .value_or(decoded_as("GBK", decoded).value_or(decoded_as("GBK", raw).value_or(QString()))));
    if (name.isEmpty()) {
        return QStringLiteral("歌曲.mp3");
    }
    if (name.lastIndexOf(QLatin1Char('.')) <= 0) {
        name += QStringLiteral(".mp3");
    }
    return finished(name);
}

QString title_file_name(const Text& title)
{
    const QString name = made_safe(codepage::qstring_from_text(title));
    return name.isEmpty() ? QString() : finished(name + QStringLiteral(".mp3"));
}

} // namespace sonivane::musiclist
