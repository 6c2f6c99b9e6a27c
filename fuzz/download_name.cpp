// The file name offered when a song from any link is saved.
#include "musiclist/download_name.h"

#include "fuzz_input.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

using namespace sonivane;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Text link(std::string_view(reinterpret_cast<const char*>(data), size));

    const QString name = musiclist::default_file_name(link);
    require(!name.isEmpty(), "a name is offered");
    require(name != QStringLiteral(".") && name != QStringLiteral(".."), "the name is a file's");
    for (const QChar c : name) {
        require(c.unicode() >= 0x20 && c.unicode() != 0x7F && !QStringLiteral("/\\:*?\"<>|").contains(c),
                "the name holds no character a file system refuses");
        const char16_t code = c.unicode();
        require(!((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E ||
                  code == 0x200F),
                "the name holds no mark that changes the text's direction");
    }
    require(QFile::encodeName(name).size() <= 255, "the name fits a folder");
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    require(!device.match(name).hasMatch(), "the name is no Windows device");
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    require(dot > 0 && dot < name.size() - 1, "the name has a stem and an extension");
    return 0;
}
