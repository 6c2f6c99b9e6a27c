/*
 * Asks for a save path through Qt's non-native file dialog or, while scripting is on, pops queued
 * paths instead. Both branches first work out the offered name and start folder the same way, so
 * the scripted record shows the folder a real dialog would have opened in. One static Script is
 * shared by all functions; set_next_save_path() turns scripting on, and reset_save_dialogs()
 * clears everything.
 */
#include "desktop/save_dialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <deque>

namespace sonivane::desktop {

namespace {

struct Script {
    bool on = false;
    // An empty path stands for a cancelled dialog.
    std::deque<QString> paths;
    std::vector<QString> offered;
    std::vector<QString> folders;
};

Script& script()
{
    static Script instance;
    return instance;
}

QString start_folder(const QString& folder)
{
    if (!folder.isEmpty() && QDir(folder).exists()) {
        return folder;
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // The Music location may be empty or missing, hence the fallback to home.
    return !music.isEmpty() && QDir(music).exists() ? music : QDir::homePath();
}

} // namespace

std::optional<QString> save_file_dialog(const QString& caption, const QString& default_name, const QString& folder)
{
    // A full path names both the folder and the file: a name chosen before.
    const QFileInfo given(default_name);
    // Example: "/tmp/a/song.mp3" offers "song.mp3" and starts in "/tmp/a" if it exists; a plain
    // "song.mp3" starts in `folder`.
    const QString name = given.isAbsolute() ? given.fileName() : default_name;
    const QString from = start_folder(given.isAbsolute() ? given.absolutePath() : folder);
    Script& s = script();
    if (s.on) {
        // The name is recorded as given, a full path included, not as the trimmed name.
        s.offered.push_back(default_name);
        s.folders.push_back(from);
        if (s.paths.empty()) {
            return std::nullopt;
        }
        const QString path = s.paths.front();
        s.paths.pop_front();
        // An empty queued path means cancel, since set_next_save_path(nullopt) stores an empty
        // string.
        if (path.isEmpty()) {
            return std::nullopt;
        }
        return path;
    }
    // Centred on the window it belongs to, like every box of the program.
    QFileDialog dialog(QApplication::activeWindow(), caption, from);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({QStringLiteral("MP3文件 (*.mp3)"), QStringLiteral("所有文件 (*)")});
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("保存"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("保存类型："));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("保存在："));
    // The name goes into the name box, selected, so that typing replaces it.
    dialog.selectFile(name);
    // An accepted dialog with no selection counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

void set_next_save_path(std::optional<QString> path)
{
    script().on = true;
    script().paths.push_back(path.value_or(QString()));
}

const std::vector<QString>& offered_save_names()
{
    return script().offered;
}

const std::vector<QString>& offered_save_folders()
{
    return script().folders;
}

void reset_save_dialogs()
{
    script() = Script{};
}

} // namespace sonivane::desktop
