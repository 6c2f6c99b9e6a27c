#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace sonivane::desktop {

// Asks where to save a file, in Qt's own dialog (the same everywhere),
// starting in `folder` when it exists, else in the user's Music folder (or
// home), with `default_name` in the name box, selected; a `default_name`
// that is a full path opens in its own folder (when it exists) with its file
// name. Returns the chosen full path, or nothing when the user cancelled. It
// asks nothing about an existing file: the caller does.
std::optional<QString> save_file_dialog(const QString& caption, const QString& default_name,
                                        const QString& folder = QString());

// A seam for tests: once set, no dialog is shown; each call returns the
// oldest queued path (nothing = cancelled), and an empty queue cancels.
// The default name each call offered is recorded, and the folder it
// would have opened in.
void set_next_save_path(std::optional<QString> path);
const std::vector<QString>& offered_save_names();
const std::vector<QString>& offered_save_folders();
void reset_save_dialogs();

} // namespace sonivane::desktop
