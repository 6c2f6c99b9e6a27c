#pragma once

#include "ui/controls/window_controls.h"

class QProgressBar;

// The upload panel's handlers. The panel is in one of four states: ready
// (link box empty and hidden, upload button enabled), uploading (button
// disabled, the progress bar in the link box's place), uploaded (the public
// link shown in the link box, button still disabled) and copied (link box
// disabled, preview button shown, button enabled). A failed upload goes
// back to ready and says why.
namespace sonivane::ui {

// The upload button: in copied state, back to ready; otherwise choose an
// MP3 of under 10 MiB, send it and show its public link, or the failure.
// The window stays usable while it is sent.
void on_upload_clicked(UploadPanel& panel);

// A double-click on the link box copies the link; the panel goes to copied.
void on_link_double_clicked(UploadPanel& panel);

// The bar that shows the bytes sent while uploading, made on first use
// over the link box's place (objectName 上传进度).
QProgressBar& progress_bar(UploadPanel& panel);

} // namespace sonivane::ui
