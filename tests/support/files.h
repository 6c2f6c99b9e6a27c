#pragma once

#include <QDir>
#include <QStringList>

namespace sonivane::test {

// The partial files that downloads left in `folder` (".sonivane-*.part").
inline QStringList partial_files(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".sonivane-*.part")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace sonivane::test
