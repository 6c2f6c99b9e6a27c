/*
 * Resolves an exported function from one of the program's modules, trying the installed location
 * beside the executable before the build path, and returns the first entry that resolves.
 */
#include "desktop/module_loader.h"

#include <QCoreApplication>
#include <QLibrary>

namespace sonivane::desktop {

QFunctionPointer module_entry_point(const QString& name, const QString& build_path, const char* symbol)
{
    const QString installed = QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/sonivane/") + name;
    for (const QString& path : {installed, build_path}) {
        QLibrary module(path);
        if (const QFunctionPointer entry = module.resolve(symbol)) {
            return entry;
        }
    }
    qWarning("sonivane: the module %s cannot be loaded", qPrintable(name));
    return nullptr;
}

} // namespace sonivane::desktop
