/*
 * Puts program text on the system clipboard, converting it from the program's code page to a
 * QString first.
 */
#include "desktop/clipboard.h"

#include "text/codepage.h"

#include <QClipboard>
#include <QGuiApplication>

namespace sonivane::desktop {

void set_clipboard_text(const Text& text)
{
    QGuiApplication::clipboard()->setText(codepage::qstring_from_text(text));
}

} // namespace sonivane::desktop
