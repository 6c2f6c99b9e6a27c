#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

// The open-file dialog: Qt's own widget dialog (never the desktop's native
// one), modal over `parent`, choosing one existing file.
namespace sonivane::desktop {

// Shows the dialog with `title` and `name_filters` (Qt's "Name (*.ext)"
// form, the first one selected). It starts in the folder of the last file
// chosen through it, or else in the user's Music folder, or else the home
// folder. Returns the chosen file's full path, or none when cancelled.
std::optional<QString> open_file_dialog(QWidget* parent, const QString& title, const QStringList& name_filters);

// What a file dialog was asked to show.
struct OpenedFileDialog {
    QString title;
    QStringList name_filters;
    QString start_folder;
};

// A seam for tests, in the manner of the message boxes' seam. Once a test
// has called set_next_chosen_file(), no dialog is shown at all: each call of
// open_file_dialog() is recorded and returns the oldest queued answer (a
// path, or none for a cancel); with no answer queued it counts as
// cancelled. reset_file_dialogs() drops the queue, the record and the last
// folder, and shows real dialogs again.
void set_next_chosen_file(std::optional<QString> path);
const std::vector<OpenedFileDialog>& opened_file_dialogs();
void reset_file_dialogs();

} // namespace sonivane::desktop
