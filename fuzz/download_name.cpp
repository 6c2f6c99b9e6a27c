// The file name offered when a song from any link, or with any title, is saved.
#include "musiclist/download_name.h"

#include "fuzz_input.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

using namespace sonivane;
using fuzz::require;

namespace {

// What any offered name must be: a file's name a folder takes.
void check_name(const QString& name)
{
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
}

} // namespace

// The input is both a link and a song's title as a page shows it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Text input(std::string_view(reinterpret_cast<const char*>(data), size));

    check_name(musiclist::default_file_name(input));
    const QString by_title = musiclist::title_file_name(input);
    if (!by_title.isEmpty()) {
        check_name(by_title);
        require(by_title.endsWith(QStringLiteral(".mp3")), "a title's name ends in .mp3");
    }
    return 0;
}
