#pragma once

#include "ui/controls/window_controls.h"

#include <QImage>
#include <QList>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace sonivane::ui {

// Starts decoding the window's background picture on a thread of its own,
// so that it is ready when the window first paints; a window painting
// without it decodes the picture itself. Call it once the QApplication
// exists.
void start_loading_background();

// The single window: three panels switched by the buttons above them, the
// browser view below, and the about button. It builds its controls and
// hands them out; what they do is wired elsewhere (ui/handlers.h).
class MainWindow : public QWidget {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // Outer size, frame included, and place of the window.
    static constexpr int outer_left = 50;
    static constexpr int outer_top = 50;
    static constexpr int outer_width = 753;
    static constexpr int outer_height = 630;

    WindowControls& controls() { return m_controls; }

    // Asked on every request to close the window, with whether the user may
    // be asked anything; false keeps the window open.
    void set_close_guard(std::function<bool(bool may_ask)> guard) { m_close_guard = std::move(guard); }

    // Closes the window without asking the user anything, now or on later
    // requests: the program was told to end.
    void close_without_asking();

Q_SIGNALS:
    // A left-button press on the window's own background, not on a control.
    void background_pressed();
    // The window shows for the first time; the song-name box has the focus.
    void first_shown();
    // Files (or other addresses) dropped anywhere on the window.
    void dropped(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    WindowControls m_controls;
    QImage m_background; // scaled to the window
    bool m_outer_size_fitted = false;
    std::function<bool(bool may_ask)> m_close_guard;
    bool m_may_ask = true;
};

} // namespace sonivane::ui
