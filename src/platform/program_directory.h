#pragma once

#include <QString>

namespace sonivane::platform {

// Where the program keeps the files it writes (the list page): the
// directory of its executable, or, when a file cannot be created there (an
// installed binary), the per-user cache directory, created when missing.
QString program_directory();

// The same choice for a given executable directory.
QString choose_program_directory(const QString& executable_directory);

} // namespace sonivane::platform
