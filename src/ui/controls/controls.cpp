/*
 * Extends the standard line edit so that presses, focus changes, double-clicks and, when enabled,
 * Ctrl+C reach the window's handlers as signals. It also converts control texts between QString
 * and the GBK `Text` the handlers work with. Each override lets the base class do its usual work,
 * except for a reported Copy key and a drag that carries URLs.
 */
#include "ui/controls/controls.h"

#include "text/codepage.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace sonivane::ui {

// Accepting the ShortcutOverride keeps a shortcut bound to Copy from taking the keys, so the
// KeyPress reaches keyPressEvent below; with reporting off, the event goes on unchanged.
bool EditBox::event(QEvent* event)
{
    // Ctrl+C must reach keyPressEvent even where a shortcut uses the keys.
    if (m_copy_reported && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void EditBox::dragEnterEvent(QDragEnterEvent* event)
{
    // Ignoring a drag with URLs lets it pass up to the parent window, which takes dropped files.
    if (event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void EditBox::keyPressEvent(QKeyEvent* event)
{
    // Returning without calling the base skips the box's own copy of its selection.
    if (m_copy_reported && event->matches(QKeySequence::Copy)) {
        Q_EMIT copy_requested();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void EditBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        Q_EMIT left_pressed();
    }
    QLineEdit::mousePressEvent(event);
}

void EditBox::focusInEvent(QFocusEvent* event)
{
    // The base runs first, so a handler reacting to keyboard_focused finds the box already
    // focused.
    QLineEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        Q_EMIT keyboard_focused();
    }
}

void EditBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    Q_EMIT focus_lost();
}

void EditBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    Q_EMIT double_clicked();
}

Text text_of(const QLineEdit& box)
{
    return codepage::text_from_qstring(box.text());
}

void set_text(QLineEdit& box, const Text& text)
{
    box.setText(codepage::qstring_from_text(text));
}

Text text_of(const QLabel& label)
{
    return codepage::text_from_qstring(label.text());
}

void set_text(QLabel& label, const Text& text)
{
    label.setText(codepage::qstring_from_text(text));
}

Text caption_of(const QPushButton& button)
{
    return codepage::text_from_qstring(button.text());
}

void set_caption(QPushButton& button, const Text& caption)
{
    button.setText(codepage::qstring_from_text(caption));
}

} // namespace sonivane::ui
