#pragma once

#include <QFunctionPointer>
#include <QString>

namespace sonivane::desktop {

// The entry point `symbol` of one of the program's own modules: the module
// `name` beside an installed program in ../lib/sonivane, else the one at
// `build_path` where the build put it. Null (with a warning) when neither
// loads. A loaded module stays loaded until the program ends: what it made
// lives that long.
QFunctionPointer module_entry_point(const QString& name, const QString& build_path, const char* symbol);

} // namespace sonivane::desktop
