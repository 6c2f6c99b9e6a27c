/*
 * Shows Qt's own widget file dialog with fixed labels and returns one existing file, or none.
 * open_file_dialog() first picks a start folder. It then shows a real dialog, or, once a test has
 * switched the script on, records the request and takes the next queued answer. Either way a
 * chosen file's folder becomes the next start folder. The script and the last folder are
 * function-local statics shared by every call.
 */
#include "desktop/file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include <deque>

namespace sonivane::desktop {

namespace {

// Touched on the window thread only, like the dialogs themselves.
struct Script {
    // Set by set_next_chosen_file() and cleared only by reset_file_dialogs().
    bool on = false;
    // Oldest first; each entry is a path, or nullopt standing for a cancel.
    std::deque<std::optional<QString>> answers;
    std::vector<OpenedFileDialog> opened;
};

Script& script()
{
    static Script instance;
    return instance;
}

QString& last_folder()
{
    static QString folder;
    return folder;
}

QString start_folder()
{
    // The last folder counts only while it is still a directory; a deleted one falls through to
    // Music, then home.
    if (!last_folder().isEmpty() && QFileInfo(last_folder()).isDir()) {
        return last_folder();
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir()) {
        return music;
    }
    return QDir::homePath();
}

std::optional<QString> shown_dialog(QWidget* parent, const QString& title, const QStringList& name_filters,
                                    const QString& folder)
{
    QFileDialog dialog(parent, title, folder);
    // Forces Qt's own widget, so the labels set below actually appear.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(name_filters);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("查找范围："));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("文件类型："));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("打开"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dialog.setWindowModality(Qt::WindowModal);
    // Cancel, or an accept with nothing selected, both give nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

} // namespace

std::optional<QString> open_file_dialog(QWidget* parent, const QString& title, const QStringList& name_filters)
{
    const QString folder = start_folder();
    std::optional<QString> chosen;
    Script& s = script();
    if (s.on) {
        // The request is recorded even with no answer queued; chosen then stays empty, as after a
        // cancel.
        s.opened.push_back({title, name_filters, folder});
        if (!s.answers.empty()) {
            chosen = std::move(s.answers.front());
            s.answers.pop_front();
        }
    } else {
        chosen = shown_dialog(parent, title, name_filters, folder);
    }
    if (chosen) {
        // For a chosen "/music/a.mp3" the next dialog starts in "/music"; a cancel leaves the last
        // folder as it was.
        last_folder() = QFileInfo(*chosen).absolutePath();
    }
    return chosen;
}

void set_next_chosen_file(std::optional<QString> path)
{
    script().on = true;
    script().answers.push_back(std::move(path));
}

const std::vector<OpenedFileDialog>& opened_file_dialogs()
{
    return script().opened;
}

void reset_file_dialogs()
{
    // A fresh Script empties the queue and the record and switches the script off, so real dialogs
    // show again.
    script() = Script{};
    last_folder().clear();
}

} // namespace sonivane::desktop
