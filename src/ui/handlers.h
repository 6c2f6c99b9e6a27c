#pragma once

#include "ui/main_window.h"

#include <memory>

namespace sonivane::upload {
class PortalSignIn;
} // namespace sonivane::upload

namespace sonivane::ui {

// The main window with every control connected to its handler. This is the
// one place that knows every feature.
// An upload first waits for `sign_in`, when given, should it still run.
std::unique_ptr<MainWindow> create_main_window(upload::PortalSignIn* sign_in = nullptr);

// The window's history: none until a store is attached to it.
class HistoryLog;
HistoryLog& history_of(MainWindow& window);

} // namespace sonivane::ui
