#pragma once

#include "ui/main_window.h"

#include <memory>

namespace sonivane::ui {

// The main window with every control connected to its handler. This is the
// one place that knows every feature.
std::unique_ptr<MainWindow> create_main_window();

} // namespace sonivane::ui
