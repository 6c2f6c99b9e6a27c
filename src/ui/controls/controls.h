#pragma once

#include "text/text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// The window's kinds of control and their texts as GBK `Text`; the
// conversion to and from QString happens here, at the edge.
namespace sonivane::ui {

// A single-line edit box that reports a left-button press (before the box
// handles it), the loss of the focus, and a double-click. A box that holds
// a link to hand out reports Ctrl+C as well, in place of copying its
// selection, so that the keys do what the double-click does.
class EditBox : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    void set_copy_reported(bool reported) { m_copy_reported = reported; }

Q_SIGNALS:
    void left_pressed();
    void focus_lost();
    void double_clicked();
    void copy_requested();
    // The focus came by keyboard (Tab or Shift+Tab).
    void keyboard_focused();

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    // Files dropped on a box go to the window, not into the box's text.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool m_copy_reported = false;
};

Text text_of(const QLineEdit& box);
void set_text(QLineEdit& box, const Text& text);
Text text_of(const QLabel& label);
void set_text(QLabel& label, const Text& text);
Text caption_of(const QPushButton& button);
void set_caption(QPushButton& button, const Text& caption);

} // namespace sonivane::ui
