#include "platform/program_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace sonivane::platform {

namespace {

// Asks the file system itself: permission bits do not tell for root, nor
// on a read-only mount.
bool can_create_files_in(const QString& directory)
{
    QTemporaryFile probe(directory + QStringLiteral("/.sonivane-probe-XXXXXX"));
    return probe.open();
}

} // namespace

QString choose_program_directory(const QString& executable_directory)
{
    if (!executable_directory.isEmpty() && can_create_files_in(executable_directory)) {
        return executable_directory;
    }
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    return cache;
}

QString program_directory()
{
    return choose_program_directory(QCoreApplication::applicationDirPath());
}

} // namespace sonivane::platform
