#pragma once

#include "ui/controls/window_controls.h"

#include <functional>

// The search panel's handlers.
namespace sonivane::ui {

// The search button: placeholder check and warning, hide the browser view,
// song link search (off the window thread; the window repaints and holds
// user input back meanwhile), the link into the result box, then show the
// box and the preview button. When the service could not be asked, a
// "查询失败：" box says why and the result box is left empty.
class HistoryLog;
class LinkVerdictLine;

// A link found is then checked in the background; its verdict goes to
// `verdict` (a new search cancels the check before it). A found link is
// recorded in `history`, with its verdict once known.
void on_search_clicked(SearchPanel& panel, desktop::BrowserView& browser_view, LinkVerdictLine& verdict,
                       HistoryLog& history);

// Every change of the result box, nested inside the write that caused it:
// a no-result link becomes the no-result message and the question whether
// to upload the song instead; a Yes runs `offer_upload`. Any other text
// says that a double-click copies it.
void on_result_changed(SearchPanel& panel, const std::function<void()>& offer_upload);

// A double-click on the result box copies a non-empty text.
void on_result_double_clicked(SearchPanel& panel);

} // namespace sonivane::ui
