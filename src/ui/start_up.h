#pragma once

// The window-free step of shut-down.
namespace sonivane::ui {

// The exit routine: releases every module-level text the features keep.
void release_module_texts();

} // namespace sonivane::ui
