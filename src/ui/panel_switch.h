#pragma once

#include "ui/controls/window_controls.h"

namespace sonivane::ui {

enum class Panel { search, list, upload };

// Brings one panel forward and hides the other two. The browser view is
// hidden for the search and upload panels and blanked (not hidden) for the
// list panel. Nothing inside the panels changes.
void show_panel(WindowControls& controls, Panel panel);

} // namespace sonivane::ui
