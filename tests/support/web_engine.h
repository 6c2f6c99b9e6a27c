#pragma once

#include <QCoreApplication>

namespace sonivane::test {

// The browser engine, loaded later as a module, draws through OpenGL
// contexts shared with the window: that must be asked for before the test's
// QApplication exists, so a test that may show a page includes this header.
inline const bool shares_opengl_contexts = [] {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

} // namespace sonivane::test
