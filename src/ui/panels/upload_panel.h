#pragma once

#include "ui/controls/window_controls.h"

#include <QList>
#include <QUrl>

// The upload panel's handlers. The panel is in one of four states: ready
// (link box empty and hidden, upload button enabled), uploading (button
// disabled, the progress bar and its 取消 button in the link box's place),
// uploaded (the public link shown in the link box, button still disabled)
// and copied (link box disabled, preview button shown, button enabled). A
// failed upload goes back to ready and says why; a cancelled one goes back
// to ready with 已取消上传, and the storage keeps nothing of it.
namespace sonivane::upload {
class PortalSignIn;
} // namespace sonivane::upload

namespace sonivane::ui {

// The upload button: in copied state, back to ready; otherwise choose an
// MP3 of under 10 MiB, send it and show its public link, or the failure.
// The window stays usable while it is sent; a click on the panel's 取消
// stops it. A start-up sign-in that still runs (`sign_in`) is waited for
// first, so that the file check carries the portal's cookies. The upload is
// done only once its public link serves the file; the verdict on the link
// goes to `verdict`. Each upload that ends (done or failed) is recorded in
// `history`; a file uploaded before, of the same size and SHA-256, whose
// link still serves it, is not sent again: that link shows at once, with a
// line that says so.
class HistoryLog;
class LinkVerdictLine;

void on_upload_clicked(UploadPanel& panel, upload::PortalSignIn* sign_in, LinkVerdictLine& verdict,
                       HistoryLog& history);

// Files dropped on the window: in ready state one local file is uploaded
// as if chosen in the dialog; anything else (another state, several files,
// a folder, an address that is not a local file) is refused with the
// reason in the status line, and nothing is sent.
void on_dropped(UploadPanel& panel, const QList<QUrl>& urls, upload::PortalSignIn* sign_in, LinkVerdictLine& verdict,
                HistoryLog& history);

// A double-click on the link box copies the link; the panel goes to copied.
void on_link_double_clicked(UploadPanel& panel);

} // namespace sonivane::ui
